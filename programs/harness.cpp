#include "programs/harness.h"

#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/scene/tree.h"
#include "game/world.h"

namespace orv {

std::string fmt_size(IVec2 s) {
    return strprintf("(%d, %d)", s.x, s.y);
}

Harness::Harness(std::string name, int waits) : Node(std::move(name)), waits_(waits) {}

void Harness::on_enter() {
    before_world();
    world = add(std::make_unique<World>());
    after_world();
    if (waits_ <= 0) {
        resumed_ = true;
        resume();
    }
}

void Harness::on_frame(double dt) {
    ++f;
    if (!resumed_ && f >= waits_) {
        resumed_ = true;
        resume();
    }
    hook(dt);
}

void Harness::quit() {
    if (tree()) tree()->quit(0);
}

double Harness::clock_ms() const {
    return double(ticks_msec());
}

void Harness::screenshot(const std::string& path, std::function<void(bool, IVec2)> done) {
    SceneTree* t = tree();
    if (!t) return;
    // Read back after this frame's draw: once a frame has been shown its pixels are gone.
    t->add_frame_drawn_listener([t, path, done]() {
        bool ok = !t->headless && t->save_screenshot(path);
        if (done) done(ok, ok ? t->view_size() : IVec2(0, 0));
        return false;
    });
}

std::string Harness::counters() const {
    const RenderStats& s = tree()->stats();
    return strprintf("draw_calls=%lld objects=%lld primitives=%lld", (long long)s.draw_calls,
                     (long long)s.objects, (long long)s.primitives);
}

}  // namespace orv
