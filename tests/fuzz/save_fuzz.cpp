// Fuzzes the World's save reader: the bytes are save.cfg. What is read must be a place the
// car can stand (finite, inside the plausible range) with fuel in the tank's range.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/io/paths.h"
#include "game/world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/orv_fuzz_save_XXXXXX";
    orv::set_user_data_dir(mkdtemp(tmpl));
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = orv::user_path("save.cfg");
    // A plain write: the atomic one syncs to disk, a hundred times slower.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    orv::World w;
    w._save_read();
    if (!std::isfinite(w._loaded_pos.x) || !std::isfinite(w._loaded_pos.z)) std::abort();
    if (std::fabs(w._loaded_pos.x) > 1e5 || std::fabs(w._loaded_pos.z) > 1e5) std::abort();
    if (!(w.fuel >= 0.0 && w.fuel <= orv::World::FUEL_MAX)) std::abort();
    if (!std::isfinite(w.car_heading)) std::abort();
    return 0;
}
