// Fuzzes the vehicle reference reader: the bytes are data/vehicle_reference.json. Whatever
// it accepts must keep every parameter inside its range, and a drive on those parameters
// must stay finite (a mass of 1e308 once turned the car into NaN).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "game/vehicle_model.h"

namespace {
std::string root() {
    static std::string r = [] {
        char tmpl[] = "/tmp/orv_fuzz_veh_XXXXXX";
        std::string d = mkdtemp(tmpl);
        ::mkdir((d + "/data").c_str(), 0755);
        return d;
    }();
    return r;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The "[veh]" line of every run would drown the fuzzer's own output.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = root() + "/data/vehicle_reference.json";
    // A plain write: the atomic one syncs to disk, a hundred times slower.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    orv::VehicleModel veh;
    veh.load_reference(root());
    for (const auto& [key, v] : veh.p.values) {
        auto range = orv::VehicleModel::range_of(key);
        if (!range || !(v >= range->first && v <= range->second)) std::abort();
    }
    double vy = 0.0, r = 0.0;
    for (int i = 0; i < 50; ++i) {
        orv::StepResult res =
            veh.step(25.0, vy, r, 0.3 * std::sin(i * 0.4), i < 25 ? 7.0 : -11.0, 1.0 / 60.0);
        vy = res.vy;
        r = res.r;
        if (!std::isfinite(vy) || !std::isfinite(r) || !std::isfinite(res.fy_f) ||
            !std::isfinite(res.fy_r))
            std::abort();
    }
    if (!std::isfinite(veh.steer_lock_deg(10.0))) std::abort();
    return 0;
}
