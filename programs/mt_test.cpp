// mt_test: two fingers on the on-screen buttons at once. Finger 0 holds gas, finger 1 left;
// at frame 90 the left finger lifts, at 120 the gas finger, at 150 the program quits.
//
//   [mt] rect touch_up [position (1106.0, 498.0), size (150.0, 150.0)]
//   [mt] f=15 gas=true left=true right=false brake=false speed=... heading=...
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/scene/tree.h"
#include "engine/ui/control.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

std::string fmt_rect(const Rect& r) {
    return "[position (" + fmt_float(r.position.x) + ", " + fmt_float(r.position.y) + "), size (" +
           fmt_float(r.size.x) + ", " + fmt_float(r.size.y) + ")]";
}

class MtTest : public Harness {
  public:
    MtTest() : Harness("MtTest", 2) {}

  private:
    // A button's centre in view pixels, the space the World's touch handling reads.
    Vec2 centre(const std::string& prop) const {
        auto it = world->_btn_nodes.find(prop);
        if (it == world->_btn_nodes.end() || !it->second) return Vec2(-1.0f);
        const Rect r = it->second->rect();
        return r.position + r.size * 0.5f;
    }

    void resume() override {
        for (const auto& [prop, btn] : world->_btn_nodes)
            if (btn) log_err("[mt] rect " + prop + " " + fmt_rect(btn->rect()));
        // Made-up screen touches take the road of real ones, before the next frame's hooks.
        Input::get().inject(touch_event(true, 0, centre("touch_up")));
        Input::get().inject(touch_event(true, 1, centre("touch_left")));
        const IVec2 view = tree()->view_size();
        const IVec2 win = tree()->window_size();
        const Vec2 scale(float(win.x) / float(view.x), float(win.y) / float(view.y));
        log_err("[mt] viewport=" + fmt_rect(Rect{Vec2(0.0f), Vec2(view)}) +
                " win=" + fmt_size(win) + " final=[x (" + fmt_float(scale.x) + ", 0.0), y (0.0, " +
                fmt_float(scale.y) + "), origin (0.0, 0.0)]");
        log_err("[mt] pressed gas(index 0) + left(index 1)");
    }

    void hook(double) override {
        if (f % 15 == 0)
            log_err("[mt] f=" + std::to_string(f) + " gas=" + fmt_bool(world->touch_up) + " left=" +
                    fmt_bool(world->touch_left) + " right=" + fmt_bool(world->touch_right) +
                    " brake=" + fmt_bool(world->touch_down) +
                    " speed=" + fmt_step(world->car_speed, 0.01) +
                    " heading=" + fmt_step(world->car_heading, 0.001));
        if (f == 90) {
            Input::get().inject(touch_event(false, 1, centre("touch_left")));
            log_err("[mt] lifted left finger (index 1), gas finger still down");
        } else if (f == 120) {
            Input::get().inject(touch_event(false, 0, centre("touch_up")));
            log_err("[mt] lifted gas finger (index 0)");
        } else if (f == 150) {
            quit();
        }
    }
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(mt_test, "two fingers on the gas and left buttons at once, lifted one by one") {
    return std::make_unique<orv::MtTest>();
}
