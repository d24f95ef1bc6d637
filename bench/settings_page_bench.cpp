// Cost of building the settings page (stage 18: the layer, the panel, its lists, 19 buttons
// and every text filled), and of its first picture once opened: the layout at 1280 x 720
// and the overlay's vertices, with the text already shaped (as after the first frame), at
// the design size and on a phone's 360 x 640 view where the page is shrunk to fit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/io/paths.h"
#include "engine/scene/tree.h"
#include "engine/ui/layer.h"
#include "game/world.h"

namespace {

struct StagedWorld {
    std::string dir;
    orv::SceneTree tree;
    orv::World* world = nullptr;

    StagedWorld() {
        char tmpl[] = "/tmp/orv_bench_XXXXXX";
        const char* d = mkdtemp(tmpl);
        dir = d ? d : "/tmp";
        orv::set_user_data_dir(dir);
        auto w = std::make_unique<orv::World>();
        w->staged = true;  // nothing built but what the benchmark asks for
        world = static_cast<orv::World*>(tree.set_root(std::move(w)));
    }
    ~StagedWorld() {
        tree.clear();
        std::error_code ec;
        if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
    }
    orv::Node* page_layer() const { return world->find_child_named("SettingsLayer"); }
};

void BM_SettingsPageBuild(benchmark::State& state) {
    StagedWorld s;
    for (auto _ : state) {
        s.world->_settings_ui();
        benchmark::DoNotOptimize(s.world->settings_panel);
        state.PauseTiming();
        s.world->remove_child(s.page_layer());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsPageBuild)->Unit(benchmark::kMicrosecond);

void BM_SettingsPageFirstPicture(benchmark::State& state) {
    const orv::IVec2 view(int(state.range(0)), int(state.range(1)));
    StagedWorld s;
    s.tree.set_view_size(view);
    s.world->_settings_ui();
    s.world->_settings_open(true);
    auto* layer = static_cast<orv::UiLayer*>(s.page_layer());
    orv::DrawList warm;
    layer->build(warm, view);  // shapes and rasterises the texts once
    for (auto _ : state) {
        state.PauseTiming();
        s.world->remove_child(layer);
        s.world->_settings_ui();
        s.world->_settings_open(true);
        layer = static_cast<orv::UiLayer*>(s.page_layer());
        state.ResumeTiming();
        orv::DrawList out;
        layer->build(out, view);
        benchmark::DoNotOptimize(out.vertices.data());
    }
}
BENCHMARK(BM_SettingsPageFirstPicture)
    ->Args({1280, 720})
    ->Args({360, 640})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
