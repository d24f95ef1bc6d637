// Cost of one World update (the whole per-frame step through the scene tree) on an empty
// street: a World built without staging, holding only a stand-in hero car, so the figure is
// the frame loop's own overhead before any scenery or traffic exists.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/io/paths.h"
#include "engine/scene/tree.h"
#include "game/world.h"

namespace {

// Keeps the drive log (every 20th update, on standard error) out of the report while it
// still costs what it costs.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(2)) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 2);
            close(null_fd);
        }
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }

private:
    int saved_;
};

void BM_WorldUpdateEmptyStreet(benchmark::State& state) {
    char tmpl[] = "/tmp/orv_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    orv::set_user_data_dir(dir ? dir : "/tmp");
    {
        orv::SceneTree tree;
        auto w = std::make_unique<orv::World>();
        w->scene_loader = [](const std::string&) {
            return std::make_unique<orv::Node3D>("Car");
        };
        auto* world = static_cast<orv::World*>(tree.set_root(std::move(w)));
        if (!world->car) state.SkipWithError("no stand-in car");
        QuietStderr quiet;
        for (auto _ : state) {
            tree.process_frame(1.0 / 60.0);
            benchmark::DoNotOptimize(world->frame_i);
        }
    }
    orv::set_user_data_dir("");
    if (dir) std::system((std::string("rm -rf '") + dir + "'").c_str());
}
BENCHMARK(BM_WorldUpdateEmptyStreet);

}  // namespace
