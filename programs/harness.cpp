#include "programs/harness.h"

#include "engine/core/clock.h"
#include "engine/core/format.h"
#include "engine/scene/tree.h"
#include "game/world.h"
#include "game/world_loader.h"

namespace orv {

double clock_ms() {
    return double(ticks_msec());
}

std::string fmt_size(IVec2 s) {
    return strprintf("(%d, %d)", s.x, s.y);
}

Harness::Harness(std::string name, int waits) : Node(std::move(name)), waits_(waits) {}

Harness::~Harness() = default;

void Harness::add_world() {
    // The world scene the game boots from, loaded to the end before it is instanced; a
    // resource root without it still gives a World, which builds what it finds.
    loader_ = make_world_scene_loader(nullptr, true);
    std::unique_ptr<World> w;
    if (loader_->request(WORLD_SCENE_PATH) == 0 && loader_->status() == LoadStatus::Loaded)
        w = loader_->fetch();
    if (!w) w = std::make_unique<World>();
    w->staged = false;
    world = add(std::move(w));  // the entry sequence runs all 19 stages here
}

void Harness::on_enter() {
    before_world();
    if (add_on_entry) add_world();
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

void Harness::screenshot(const std::string& path, std::function<void(bool, IVec2)> done) {
    SceneTree* t = tree();
    if (!t) return;
    // Read back after this frame's draw: once a frame has been shown its pixels are gone.
    t->add_frame_drawn_listener([t, path, done]() {
        const bool ok = !t->headless && t->save_screenshot(path);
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
