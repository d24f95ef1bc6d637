// tiny: a minimal scene built up to the step STEP names, to find what slows the first frame:
// 0 camera and light, 1 + road, 2 + two library buildings, 3 + sky environment, 4 + fog and
// colour adjustment. The buildings come last. At frame 2 the picture goes to
// /downloads/renders/tiny_<STEP>.png. Lines on standard output:
//
//   [tiny] ready step=4 37.0
//   [tiny] OK step=4 first_frame_ms=120.0 (1280, 720)      or      [tiny] FAILED
#include <cstdlib>

#include "engine/core/clock.h"
#include "engine/core/env.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/tree.h"
#include "game/materials_cc0.h"
#include "game/scene_instance.h"
#include "programs/harness.h"
#include "programs/registry.h"

namespace orv {

// STEP as the file name has it: anything but letters, digits, '.', '_' and '-' becomes '_',
// so the variable cannot lead the picture out of the renders folder.
std::string tiny_file_part(const std::string& step) {
    // Dots are kept but slashes are not, so "../a" becomes ".._a", a single file name. The length
    // does not change.
    std::string out = step;
    for (char& c : out) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) c = '_';
    }
    return out;
}

namespace {

// Entry reads STEP and builds the scene; the second frame hook arranges the picture and quits.
// STEP is kept as text for the file name and the result line, while the build uses the parsed
// number.
class Tiny : public SpatialNode {
  public:
    Tiny() : SpatialNode("Tiny") {}

    void on_enter() override {
        t0_ = clock_ms();
        step_text_ = env_get("STEP");
        char* end = nullptr;
        const long v = std::strtol(step_text_.c_str(), &end, 10);
        // The whole text has to be a number: an unset STEP or "3x" gives 0. The later tests use
        // >=, so 7 builds the same scene as 4, and a negative number leaves just the camera and
        // light.
        const int step = (end && end != step_text_.c_str() && *end == '\0') ? int(v) : 0;

        auto* cam = emplace_child<Camera>("Camera");
        cam->set_position({2.0f, 3.0f, 40.0f});
        cam->look_at({0.0f, 3.0f, 0.0f});
        cam->make_current();
        auto* light = emplace_child<DirectionalLight>("Light");
        light->set_rotation_euler({float(deg_to_rad(-40.0)), float(deg_to_rad(-30.0)), 0.0f});
        light->shadow_enabled = true;

        if (step >= 1) {
            emplace_child<MeshInstance>(
                "Asphalt",
                make_plane({13.0f, 120.0f}, 0, 0, CC0Materials::get_material("Asphalt")));
            log_out("[tiny] asphalt at " + elapsed());
        }
        // Declared outside the block so that step 4 can add to the environment that the step 3
        // block made.
        EnvironmentNode* env = nullptr;
        if (step >= 3) {
            env = emplace_child<EnvironmentNode>("Environment");
            Environment& e = env->environment;
            e.background = Background::Sky;
            e.sky.top_color = Color(0.3f, 0.5f, 0.82f);
            e.sky.horizon_color = Color(0.78f, 0.84f, 0.92f);
            e.sky.ground_bottom_color = Color(0.2f, 0.19f, 0.17f);
            e.sky.ground_horizon_color = Color(0.7f, 0.74f, 0.78f);
            e.ambient_source = AmbientSource::Sky;
            e.tonemap = Tonemap::Filmic;
            log_out("[tiny] env at " + elapsed());
        }
        if (step >= 4 && env) {
            Environment& e = env->environment;
            e.fog_enabled = true;
            e.fog_density = 0.01f;
            e.fog_aerial_perspective = 0.6f;
            e.adjustment_enabled = true;
            e.saturation = 1.06f;
            e.contrast = 1.05f;
            log_out("[tiny] fog+adjust at " + elapsed());
        }
        // Runs after the step 3 and 4 blocks, so at step 4 the building time is logged last and
        // includes theirs.
        if (step >= 2) {
            for (int i = 0; i < 2; ++i) {
                auto b = load_scene_instance(strprintf("assets/buildings4/building_%d.glb", i));
                // A building that fails to load is left out, and the time is still logged.
                if (!b) continue;
                // Gives x = -12 for the first building and 12 for the second.
                b->set_position({-12.0f + 24.0f * float(i), 0.0f, 10.0f});
                add_child(std::move(b));
            }
            log_out("[tiny] buildings at " + elapsed());
        }
        log_out("[tiny] ready step=" + std::to_string(step) + " " + elapsed());
    }

    void on_frame(double) override {
        // The count goes up on each call, but just the second gets past this line.
        if (++f_ != 2) return;
        SceneTree* t = tree();
        const std::string path = "/downloads/renders/tiny_" + tiny_file_part(step_text_) + ".png";
        const std::string text = step_text_;
        // Taken at the start of the second frame's hook, before the picture is saved. The figure
        // therefore runs from entry and covers the scene build as well as the first frame, but not
        // the time spent saving.
        const std::string ms = elapsed();
        // Captures copies of the strings and the tree pointer, so the listener does not depend on
        // this node's members.
        t->add_frame_drawn_listener([t, path, text, ms] {
            // Without a display nothing is saved and the line printed is the failure one.
            const bool ok = !t->headless && t->save_screenshot(path);
            log_out(ok ? "[tiny] OK step=" + text + " first_frame_ms=" + ms + " " +
                             fmt_size(t->view_size())
                       : std::string("[tiny] FAILED"));
            return false;
        });
        t->quit(0);
    }

  private:
    // Milliseconds since on_enter set t0_, so it means nothing before that.
    std::string elapsed() const { return fmt_real(clock_ms() - t0_); }

    double t0_ = 0.0;
    int f_ = 0;
    std::string step_text_;
};

}  // namespace
}  // namespace orv

ORV_PROGRAM(tiny, "a minimal scene built up to STEP (0 to 4), to time the first frame") {
    return std::make_unique<orv::Tiny>();
}
