// Build time of each scenery stage of sky, street and furniture (1-5, 8, 9), on a fresh staged
// World, with the material library emptied before every run. "cold": the resource cache
// emptied too, so the stage decodes its texture files and makes their mip chains itself;
// "decoded": every texture set already in the resource cache, as when the boot's background
// load of the world package has decoded them. A stage must stay well under one frame
// (16.7 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/quiet_output.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/scene/tree.h"
#include "game/materials_cc0.h"
#include "game/world.h"

namespace {

// What the background loader leaves in the cache for the library's texture files.
void predecode() {
    for (const std::string& name : orv::CC0Materials::names()) {
        auto m = orv::CC0Materials::_build(name);
        benchmark::DoNotOptimize(m.get());
    }
}

void BM_SceneryStage(benchmark::State& state) {
    const int stage = int(state.range(0));
    const bool cold = state.range(1) != 0;
    char tmpl[] = "/tmp/orv_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    orv::set_user_data_dir(dir ? dir : "/tmp");
    {
        QuietOutput quiet;
        for (auto _ : state) {
            state.PauseTiming();
            orv::CC0Materials::_forget_cache_for_tests();
            orv::clear_resource_cache();
            if (!cold) predecode();
            auto tree = std::make_unique<orv::SceneTree>();
            auto w = std::make_unique<orv::World>();
            w->staged = true;
            auto* world = static_cast<orv::World*>(tree->set_root(std::move(w)));
            state.ResumeTiming();
            world->_run_stage(stage);
            state.PauseTiming();
            benchmark::DoNotOptimize(world->child_count());
            tree.reset();
            state.ResumeTiming();
        }
    }
    state.SetLabel(std::string(cold ? "cold" : "decoded") + " stage " + std::to_string(stage));
    orv::set_user_data_dir("");
    if (dir) std::system((std::string("rm -rf '") + dir + "'").c_str());
}
BENCHMARK(BM_SceneryStage)
    ->ArgsProduct({{1, 2, 3, 4, 5, 8, 9}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
