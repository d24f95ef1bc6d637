// Cost of one World update (the whole per-frame step through the scene tree) on the complete
// street: every stage built, the three traffic cars with their footprints, every parked car
// and library building footprint, and the twelve pedestrians (as with PEDS=1). The hero car
// is a stand-in node driven at full gas down the middle of the street, so the traffic holds
// for it, it wraps, and every move is tested against every footprint. Target: under 20 us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/quiet_output.h"
#include "engine/io/paths.h"
#include "engine/scene/tree.h"
#include "game/world.h"

namespace {

void BM_WorldUpdateStreetLife(benchmark::State& state) {
    char tmpl[] = "/tmp/orv_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    orv::set_user_data_dir(dir ? dir : "/tmp");
    {
        orv::SceneTree tree;
        orv::World* world = nullptr;
        {
            QuietOutput quiet;
            auto w = std::make_unique<orv::World>();
            w->peds_enabled = true;
            w->scene_loader = [](const std::string&) {
                return std::make_unique<orv::SpatialNode>("Car");
            };
            world = static_cast<orv::World*>(tree.set_root(std::move(w)));
        }
        if (!world->car) state.SkipWithError("no stand-in car");
        if (world->traffic.size() != 3 || world->peds.size() != 12)
            state.SkipWithError("street not complete");
        world->touch_up = true;
        QuietOutput quiet;
        for (auto _ : state) {
            tree.process_frame(1.0 / 60.0);
            benchmark::DoNotOptimize(world->frame_i);
        }
        state.counters["blockers"] = double(world->blockers.size());
        state.counters["dyn_blockers"] = double(world->dyn_blockers.size());
        state.counters["traffic"] = double(world->traffic.size());
        state.counters["peds"] = double(world->peds.size());
    }
    orv::set_user_data_dir("");
    if (dir) std::system((std::string("rm -rf '") + dir + "'").c_str());
}
BENCHMARK(BM_WorldUpdateStreetLife)->Unit(benchmark::kMicrosecond);

}  // namespace
