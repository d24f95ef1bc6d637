// shot_hq: a screenshot in a phone ("mobile") or desktop ("pc", HQ=1) quality profile at
// frame 6, to SHOT_OUT or /downloads/renders/pc_hq_1.png. RW and RH resize the window
// first (and the world is added a frame later, once the new size is in force).
//
//   [hq] profile=pc size=(1280, 720) msaa=2
//   [hq] sun shadow dist=160.0 blur=1.2 energy=0.85
//   [hq] SAVED /downloads/renders/pc_hq_1.png (1280, 720)      or      [hq] capture failed
#include "engine/core/env.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/render/render_settings.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/tree.h"
#include "game/world.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {
namespace {

int env_int(const char* name) {
    return int(env_real(name));  // 0 when unset or not a number
}

class ShotHq : public Harness {
  public:
    ShotHq() : Harness("ShotHq", 0) { add_on_entry = false; }

  private:
    void before_world() override {
        t0_ = clock_ms();
        hq_ = env_get("HQ") == "1";
        const int rw = env_int("RW"), rh = env_int("RH");
        if (rw > 0 && rh > 0 && tree()->resize_window && tree()->resize_window({rw, rh}))
            return;  // the rest once the window has its new size, in frame 1
        build();
    }

    void build() {
        built_ = true;
        RenderSettings& rs = render_settings();
        if (hq_) {
            rs.msaa = 4;
            rs.shadow_atlas_size = 4096;
            rs.shadow_16_bit = true;
        }
        rs.deband = hq_;
        const int samples = rs.effective_samples();
        log_err(std::string("[hq] profile=") + (hq_ ? "pc" : "mobile") +
                " size=" + fmt_size(tree()->view_size()) + " msaa=" +
                std::to_string(samples >= 4   ? 2
                               : samples >= 2 ? 1
                                              : 0));
        add_world();
        if (DirectionalLight* sun = find_sun()) {
            if (hq_) {
                sun->shadow_max_distance = 160.0f;
                sun->shadow_blur = 1.2f;
            }
            log_err("[hq] sun shadow dist=" + fmt_float(sun->shadow_max_distance) +
                    " blur=" + fmt_float(sun->shadow_blur) + " energy=" + fmt_float(sun->energy));
        }
        log_err("[hq] scene built at " + fmt_real(clock_ms() - t0_) + " ms");
    }

    // "Shot/Main/Sun" below the harness when a scene has one, else the last directional
    // light among the World's own children.
    DirectionalLight* find_sun() const {
        Node* n = find_child_named("Shot");
        n = n ? n->find_child_named("Main") : nullptr;
        n = n ? n->find_child_named("Sun") : nullptr;
        if (auto* sun = dynamic_cast<DirectionalLight*>(n)) return sun;
        DirectionalLight* last = nullptr;
        if (world)
            for (const auto& c : world->children())
                if (auto* l = dynamic_cast<DirectionalLight*>(c.get())) last = l;
        return last;
    }

    void hook(double) override {
        if (!built_) build();
        if (f % 5 == 0)
            log_err("[hq] frame " + std::to_string(f) + " at " + fmt_real(clock_ms() - t0_) +
                    " ms");
        if (f != 6) return;
        std::string out = env_get("SHOT_OUT");
        if (out.empty()) out = "/downloads/renders/pc_hq_1.png";
        screenshot(out, [out](bool ok, IVec2 size) {
            log_err(ok ? "[hq] SAVED " + out + " " + fmt_size(size)
                       : std::string("[hq] capture failed"));
        });
        quit();
    }

    double t0_ = 0.0;
    bool hq_ = false;
    bool built_ = false;
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(shot_hq, "a screenshot in the phone or the desktop quality profile (HQ, RW, RH)") {
    return std::make_unique<orv::ShotHq>();
}
