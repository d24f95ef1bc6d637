// Cost of one World update (the whole per-frame step through the scene tree) with the gas
// held, so the car moves, collides and wraps: on an empty street (a World holding only a
// stand-in hero car) and with 100 static footprints along the sidewalks, out of the car's
// way, which every move tests against. The autosave's file write every 30 s of play (every
// 1800 updates) is part of the figure, as it is of a real frame.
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

void world_update(benchmark::State& state, int footprints) {
    char tmpl[] = "/tmp/orv_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    orv::set_user_data_dir(dir ? dir : "/tmp");
    {
        orv::SceneTree tree;
        auto w = std::make_unique<orv::World>();
        w->scene_loader = [](const std::string&) {
            return std::make_unique<orv::SpatialNode>("Car");
        };
        auto* world = static_cast<orv::World*>(tree.set_root(std::move(w)));
        if (!world->car) state.SkipWithError("no stand-in car");
        // Two rows of 1.5 m boxes on the sidewalks, clear of the road the car drives on.
        for (int i = 0; i < footprints; ++i) {
            double side = (i % 2 == 0) ? -1.0 : 1.0;
            double z = -95.0 + 190.0 * double(i / 2) / double(footprints / 2 + 1);
            world->_add_blocker(orv::Vec3(float(side * 8.0), 0.0f, float(z)), 0.75, 0.75);
        }
        world->touch_up = true;
        QuietStderr quiet;
        for (auto _ : state) {
            tree.process_frame(1.0 / 60.0);
            benchmark::DoNotOptimize(world->frame_i);
        }
        state.counters["blockers"] = double(world->blockers.size());
    }
    orv::set_user_data_dir("");
    if (dir) std::system((std::string("rm -rf '") + dir + "'").c_str());
}

void BM_WorldUpdateEmptyStreet(benchmark::State& state) {
    world_update(state, 0);
}
void BM_WorldUpdate100Footprints(benchmark::State& state) {
    world_update(state, 100);
}
BENCHMARK(BM_WorldUpdateEmptyStreet);
BENCHMARK(BM_WorldUpdate100Footprints);

}  // namespace
