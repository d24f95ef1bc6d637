// Fuzzes the World's readers of its own files: the bytes are save.cfg and, the same bytes,
// settings.cfg. What the save gives must be a place the car can stand (finite, inside the
// plausible range) with fuel in the tank's range; every setting must land in its range.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/io/paths.h"
#include "game/world.h"

namespace {
void put(const std::string& path, const uint8_t* data, size_t size) {
    // A plain write: the atomic one syncs to disk, a hundred times slower.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

bool in(double v, double lo, double hi) {
    return v >= lo && v <= hi;  // false for NaN
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/orv_fuzz_world_XXXXXX";
    orv::set_user_data_dir(mkdtemp(tmpl));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    put(orv::user_path("save.cfg"), data, size);
    put(orv::user_path("settings.cfg"), data, size);
    orv::World w;
    w._settings_load();
    w._save_read();
    if (!std::isfinite(w._loaded_pos.x) || !std::isfinite(w._loaded_pos.z)) std::abort();
    if (std::fabs(w._loaded_pos.x) > 1e5 || std::fabs(w._loaded_pos.z) > 1e5) std::abort();
    if (!in(w.fuel, 0.0, orv::World::FUEL_MAX) || !std::isfinite(w.car_heading)) std::abort();
    if (!in(w.tier, 0, 2) || !in(w.render_scale, 0.5, 1.0) || !in(w.shadow_dist, 10.0, 80.0) ||
        !in(w.view_dist, 60.0, 220.0) || !in(w.traffic_cap, 0, 8) || !in(w.msaa, 0, 2) ||
        !in(w.shadow_splits, 1, 4) || !in(w.steer_sens, 0.4, 2.0) || !in(w.mouse_sens, 0.2, 3.0))
        std::abort();
    return 0;
}
