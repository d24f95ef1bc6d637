// CPU cost of the renderer's frame planning on the benchmark street, without a GPU: the
// gathering walk, the colour plan (with automatic instancing) and two shadow cascades.
// Run: build/bench/render_plan_bench [--benchmark_filter=...]; needs ../shared/bench.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/render/bench_scene.h"
#include "engine/render/draw_plan.h"
#include "engine/render/shadow_cascades.h"
#include "engine/scene/camera.h"
#include "engine/scene/gather.h"
#include "engine/scene/tree.h"

namespace {

// Tries two places relative to the source directory and returns the first file that opens; opening
// is only the existence test. With neither present it returns an empty path, and the benchmark is
// skipped because the scene has no objects.
std::string street_path() {
    for (const char* up : {"/../shared", "/../../shared"}) {
        std::string p = std::string(ORV_BENCH_SOURCE_DIR) + up + "/bench/street_scene_v1.csv";
        if (FILE* f = std::fopen(p.c_str(), "rb")) {
            std::fclose(f);
            return p;
        }
    }
    return "";
}

void BM_PlanBenchStreet(benchmark::State& state) {
    orv::BenchScene scene = orv::load_bench_scene(street_path());
    if (scene.objects.empty()) {
        state.SkipWithError("benchmark street not found");
        return;
    }
    orv::SceneTree tree;
    tree.set_root(orv::build_bench_scene(scene));
    orv::VisibleSet set;
    orv::DrawPlanner planner;
    orv::FramePlan plan;
    // One list per cascade. The loop indexes plan.shadow[i] without a check, so this must be at
    // least ci.count.
    plan.shadow.resize(2);
    const float aspect = 1280.0f / 720.0f;
    for (auto _ : state) {
        orv::Camera* cam = tree.current_camera();
        orv::Mat4 vp = cam->view_projection(aspect);
        orv::collect_visible(tree.root(), set, {.view_projection = &vp});
        // set and plan live across iterations; clearing the plan keeps one iteration's draws from
        // adding to the last one's.
        plan.clear();
        planner.plan_color(set, set.camera_world.origin, plan);
        orv::CascadeInput ci;
        ci.camera_world = set.camera_world;
        ci.fov_y = float(orv::deg_to_rad(cam->fov_deg));
        ci.aspect = aspect;
        // front() needs at least one gathered light, so the street must contain one.
        ci.light_dir = set.lights.front().direction;
        // Two cascades use the first two splits, 12 and 45; the zeros fill the unused slots.
        ci.splits = {12.0f, 45.0f, 0, 0};
        ci.count = 2;
        ci.atlas_size = 4096;
        orv::CascadeSetup cs = orv::fit_cascades(ci);
        // Both cascades are handed the same plan.instances as the colour plan, while their draws
        // go to separate lists.
        for (size_t i = 0; i < cs.cascades.size(); ++i)
            planner.plan_shadow(set, orv::Frustum::from_matrix(cs.cascades[i].view_proj),
                                plan.shadow[i], plan.instances);
        benchmark::DoNotOptimize(plan.instances.data());
    }
    // Nothing in the street moves between iterations, so the last plan's counts stand for every
    // one.
    state.counters["colour_draws"] = double(plan.opaque.size() + plan.transparent.size());
    state.counters["shadow_draws"] = double(plan.shadow[0].size() + plan.shadow[1].size());
}
BENCHMARK(BM_PlanBenchStreet)->Unit(benchmark::kMicrosecond);

}  // namespace
