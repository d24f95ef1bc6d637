// bench_scene FILE.csv: draws the renderer's benchmark street (engine/render/bench_scene.h)
// for 300 frames with the GPU waited for at the end of each, leaves the first 60 out, and
// prints
//   bench=orvandel frames=240 median_ms=... p90_ms=... draw_calls=... triangles=... size=WxH
// where a frame's time is the interval between the ends of consecutive frames. A second
// line on standard error gives the renderer's CPU time and the scene's counts.
// --screenshot saves the last frame; --frames N changes the 300.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/render/bench_scene.h"
#include "engine/render/render_settings.h"
#include "engine/scene/tree.h"
#include "programs/registry.h"

namespace {

constexpr int DEFAULT_FRAMES = 300;
constexpr int WARMUP_FRAMES = 60;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // Nearest rank.
    size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

class BenchRoot : public orv::Node {
  public:
    BenchRoot(int frames, orv::BenchScene scene)
        : Node("BenchSceneRun"), frames_(frames), scene_(std::move(scene)) {}

    void on_enter() override {
        if (!scene_.error.empty() && scene_.objects.empty()) {
            orv::log_err("[bench] " + scene_.error);
            tree()->quit(1);
            return;
        }
        add_child(orv::build_bench_scene(scene_));
        tree()->add_frame_drawn_listener([this] { return frame_drawn(); });
    }

  private:
    bool frame_drawn() {
        double now = orv::ticks_sec_precise();
        ++drawn_;
        if (drawn_ > WARMUP_FRAMES && last_end_ > 0.0) times_.push_back((now - last_end_) * 1000.0);
        last_end_ = now;
        if (drawn_ > WARMUP_FRAMES) cpu_.push_back(tree()->stats().cpu_ms);
        if (drawn_ < frames_) return true;
        const orv::RenderStats& st = tree()->stats();
        orv::IVec2 size = tree()->view_size();
        orv::log_out(orv::strprintf(
            "bench=orvandel frames=%zu median_ms=%.2f p90_ms=%.2f draw_calls=%lld triangles=%lld "
            "size=%dx%d",
            times_.size(), percentile(times_, 0.5), percentile(times_, 0.9),
            (long long)st.draw_calls, (long long)st.primitives, size.x, size.y));
        orv::log_err(orv::strprintf(
            "[bench] cpu_median_ms=%.2f cpu_p90_ms=%.2f objects=%zu meshes=%zu materials=%zu "
            "pairs=%zu drawn_objects=%lld shadow_draw_calls=%lld",
            percentile(cpu_, 0.5), percentile(cpu_, 0.9), scene_.objects.size(),
            scene_.mesh_count(), scene_.material_count(), scene_.pair_count(),
            (long long)st.objects, (long long)st.shadow_draw_calls));
        tree()->quit(0);
        return false;
    }

    int frames_;
    orv::BenchScene scene_;
    int drawn_ = 0;
    double last_end_ = -1.0;
    std::vector<double> times_, cpu_;
};

}  // namespace

ORV_PROGRAM_WITH_ARGS(bench_scene, "FILE.csv: times the benchmark street over 300 frames") {
    orv::BenchScene scene;
    if (options.program_args.size() != 1)
        scene.error = "usage: orvandel bench_scene FILE.csv";
    else
        scene = orv::load_bench_scene(options.program_args[0]);
    orv::render_settings().finish_each_frame = true;
    // Two cascades of 2048 x 2048 texels each: quadrants of a 4096 atlas.
    orv::render_settings().shadow_atlas_size = 4096;
    int frames = options.frames > 0 ? options.frames : DEFAULT_FRAMES;
    return std::make_unique<BenchRoot>(std::max(frames, WARMUP_FRAMES + 2), std::move(scene));
}
