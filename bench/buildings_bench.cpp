// Build time of the street-front buildings (stage 6, with the backdrop), the library
// buildings (stage 7) and the low-poly car mesh, on the generated asset tree. "Cold" forgets
// every decoded file first, as on the first boot of a run; "warm" keeps the decoded kit and
// library scenes, as when a second World is built in the same process (wall images are read
// per World either way, because the wall cache lives with the World).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "bench/quiet_output.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/material/material.h"
#include "game/lowpoly_car.h"
#include "game/world.h"

namespace {

bool have_assets(benchmark::State& state) {
    if (orv::resource_exists("assets/kit/building_N00.glb")) return true;
    state.SkipWithError("no generated asset tree beside the benchmark");
    return false;
}

template <void (orv::World::*Stage)()>
void run_stage(benchmark::State& state, bool cold) {
    if (!have_assets(state)) return;
    QuietOutput quiet;
    std::unique_ptr<orv::World> w;
    for (auto _ : state) {
        // Tearing the last World down and forgetting files are not part of the stage.
        state.PauseTiming();
        w.reset();
        if (cold) orv::clear_resource_cache();
        w = std::make_unique<orv::World>();
        state.ResumeTiming();
        ((*w).*Stage)();
        benchmark::DoNotOptimize(w->child_count());
    }
    w.reset();
}

void BM_Stage6BuildingsCold(benchmark::State& s) {
    run_stage<&orv::World::_buildings>(s, true);
}
void BM_Stage6BuildingsWarm(benchmark::State& s) {
    run_stage<&orv::World::_buildings>(s, false);
}
void BM_Stage7LibraryCold(benchmark::State& s) {
    run_stage<&orv::World::_buildings4>(s, true);
}
void BM_Stage7LibraryWarm(benchmark::State& s) {
    run_stage<&orv::World::_buildings4>(s, false);
}
BENCHMARK(BM_Stage6BuildingsCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage6BuildingsWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage7LibraryCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage7LibraryWarm)->Unit(benchmark::kMillisecond);

void BM_LowpolyCarBuild(benchmark::State& state) {
    auto m = std::make_shared<orv::SurfaceMaterial>();
    const int kind = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(orv::LowpolyCar::build(kind, m, m, m, m, m));
}
BENCHMARK(BM_LowpolyCarBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
