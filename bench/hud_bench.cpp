// One HUD refresh with changed numbers, as the frame loop runs it every 12th frame: the
// status, pad and fuel lines rewritten (each a text never shaped before), and then the
// HUD's layer built into quads for drawing, which shapes and places the new texts. The
// refresh must not show in the frame time: well under 0.5 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "engine/io/paths.h"
#include "engine/scene/tree.h"
#include "engine/ui/layer.h"
#include "game/world.h"

namespace orv {
namespace {

struct HudWorld {
    HudWorld(IVec2 view) {
        char tmpl[] = "/tmp/orv_hud_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        set_resource_root(dir);
        set_user_data_dir(dir);
        tree.set_view_size(view);
        auto w = std::make_unique<World>();
        w->scene_loader = [](const std::string&) { return std::make_unique<SpatialNode>("Car"); };
        world = static_cast<World*>(tree.set_root(std::move(w)));
        layer = world->hud_label->layer();
    }
    ~HudWorld() {
        tree.clear();
        set_resource_root("");
        set_user_data_dir("");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // New figures on every call, as a running game has them.
    void change(int i) {
        tree.stats().fps = 50.0 + double(i % 20);
        tree.stats().primitives = 100000 + i;
        tree.stats().draw_calls = 250 + i % 40;
        world->_drops = i / 7;
        world->fuel = 40.0 - double(i % 400) * 0.1;
        world->frame_i = 12 * (i + 1);
    }
    std::string dir;
    SceneTree tree;
    World* world = nullptr;
    UiLayer* layer = nullptr;
};

void BM_HudRefresh(benchmark::State& state) {
    HudWorld h({int(state.range(0)), int(state.range(1))});
    int i = 0;
    for (auto _ : state) {
        h.change(i++);
        h.world->_hud_refresh(1.0 / 60.0);
        benchmark::DoNotOptimize(h.world->hud_label->get_text().data());
    }
}
BENCHMARK(BM_HudRefresh)->Args({1280, 720})->Args({360, 640})->Unit(benchmark::kMicrosecond);

void BM_HudRefreshAndBuild(benchmark::State& state) {
    IVec2 view{int(state.range(0)), int(state.range(1))};
    HudWorld h(view);
    DrawList out;
    int i = 0;
    for (auto _ : state) {
        h.change(i++);
        h.world->_hud_refresh(1.0 / 60.0);
        out.vertices.clear();
        h.layer->build(out, view);
        benchmark::DoNotOptimize(out.vertices.data());
    }
    state.counters["quads"] = double(out.quad_count());
}
BENCHMARK(BM_HudRefreshAndBuild)
    ->Args({1280, 720})
    ->Args({360, 640})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
