// Scripted test modes: with TESTS naming a mode, the World drives itself by a fixed script
// keyed on its frame counter, prints a status line every tenth frame and the mode's own
// lines. The script only sets the four control flags and calls the other concerns' own
// operations, so what it exercises is the game as a player drives it.
#include <cmath>
#include <vector>

#include "engine/core/env.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/render_settings.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/ui/control.h"
#include "game/world.h"

namespace orv {

namespace {

// A tier outside the table reads as "high", so a bad value in `tier` can't index past the end of
// TIERS.
const char* tier_label(int t) {
    return t >= 0 && t < int(World::TIERS.size()) ? World::TIERS[size_t(t)] : "high";
}

// Samples in force, as the settings log numbers them: 0 off, 1 two, 2 four.
int msaa_in_force() {
    // Thresholds, not exact matches: 8 samples also report 2, and 3 report 1.
    int s = render_settings().effective_samples();
    return s >= 4 ? 2 : s >= 2 ? 1 : 0;
}

// -1 means there is no light. One split gives 0 and two give 1; any other count, such as 4, gives
// 2.
int sun_shadow_mode(const DirectionalLight* sun) {
    if (!sun) return -1;
    int n = sun->split_count();
    return n == 1 ? 0 : n == 2 ? 1 : 2;
}

// The light's and the fog's own single-precision values, printed as they are held.
std::string sun_shadow_dist(const DirectionalLight* sun) {
    // Without a light the text is "-1.0", which can't be mistaken for a real distance.
    return sun ? fmt_float(sun->shadow_max_distance) : "-1.0";
}
std::string fog_density(const EnvironmentNode* env) {
    return env ? fmt_float(env->environment.fog_density) : "0.0";
}

}  // namespace

std::string World::_test_status_line(const std::string& mode) const {
    const double veil_a = veil ? double(veil->color.a) : -1.0;
    const double t0z = traffic.empty() ? 0.0 : traffic.front().z;
    const Vec3 pos = car ? car->position() : Vec3(0.0f);
    const Vec3 cam_pos = cam ? cam->global_position() : Vec3(0.0f);
    return "[test] mode=" + mode + " f=" + std::to_string(frame_i) +
           " fade=" + fmt_step(fade, 0.01) + " veil_a=" + fmt_step(veil_a, 0.01) +
           " wrap=" + std::to_string(wrap_state) +
           " stopped=" + std::to_string(_stopped_traffic()) + " traffic0_z=" + fmt_step(t0z, 0.1) +
           " speed=" + fmt_step(car_speed, 0.01) + " pos=" + fmt_vec3(pos) +
           " heading=" + fmt_step(car_heading, 0.001) + " cam=" + fmt_vec3(cam_pos);
}

// The event goes out as device 0, while the joy mode's report reads the axes of pad_id, so the
// report shows these values when pad_id is 0.
void World::_joy_ev(PadAxis axis, float value) {
    // Delivered like a device report before the next frame's hooks.
    Input::get().inject(pad_axis_event(0, axis, value));
}

void World::_test_items() {
    // Evaluated afresh at each call, so the same lambda gives the lines before and after the
    // steps. Scale and samples are the effective values and the distances come from the camera and
    // the light themselves, so a step that changed a setting without reaching them would show no
    // difference.
    auto values = [this] {
        const float scale = render_settings().effective_scale();
        const double far = cam ? double(cam->far) : 0.0;
        const double shadow = sun_node ? double(sun_node->shadow_max_distance) : 0.0;
        return strprintf("scale=%.2f msaa=%d cam_far=%.0f shadow=%.0f traffic_visible=%d",
                         double(scale), msaa_in_force(), far, shadow, _visible_traffic());
    };
    log_out("[items] before " + values());
    _item_step("scale", -1);
    _item_step("scale", -1);
    _item_step("msaa", +1);
    _item_step("view", -1);
    _item_step("shadow", -1);
    _item_step("traffic", +1);
    // Three steps, with a line after each: the setting stands beside the mode worked out from the
    // light's own split count, so a disagreement between them shows.
    for (int i = 0; i < 3; ++i) {
        _item_step("splits", +1);
        log_out("[items] splits=" + std::to_string(shadow_splits) +
                " shadow_mode=" + std::to_string(sun_shadow_mode(sun_node)));
    }
    log_out("[items] after  " + values());
}

// Three phases that build on one another: frame 5 changes the settings, frame 8 presses the
// panel's buttons and frame 10 loads the settings back. The frames between leave the settings
// alone.
void World::_test_settings(int f) {
    if (f == 5) {
        // All three members are set before the single _settings_changed call, so it sees them
        // together.
        tier = 2;
        steer_sens = 1.6;
        control_mode = "pad";
        _settings_changed();
        log_out(std::string("[set] wrote tier=") + tier_label(tier) +
                " shadow_dist=" + sun_shadow_dist(sun_node) + " fog=" + fog_density(env_node));
    } else if (f == 8) {
        _settings_open(true);
        // The buttons are gathered before the first press, so a press can't disturb the walk. The
        // pointers don't own anything: the presses below rely on each button staying alive until
        // its turn.
        std::vector<Button*> buttons;
        if (settings_panel) {
            // Depth first with an explicit stack. The last child pushed is taken first, so of
            // children A and B, B's buttons are listed, and later pressed, before A's.
            std::vector<Node*> stack{settings_panel};
            while (!stack.empty()) {
                Node* n = stack.back();
                stack.pop_back();
                if (auto* b = dynamic_cast<Button*>(n)) buttons.push_back(b);
                for (const auto& c : n->children()) stack.push_back(c.get());
            }
        }
        const bool shown = settings_panel && settings_panel->visible();
        log_out("[set] panel buttons=" + std::to_string(buttons.size()) +
                " visible=" + fmt_bool(shown));
        auto state = [this] {
            return strprintf("%s/%s/%.1f", tier_label(tier), control_mode.c_str(), steer_sens);
        };
        for (Button* b : buttons) {
            // Taken before the press, since the press itself may change what state() returns.
            const std::string before = state();
            b->press();
            log_out("[set] pressed '" + b->text.text + "' " + before + " -> " + state());
        }
        _settings_open(false);
        const bool after = settings_panel && settings_panel->visible();
        log_out("[set] panel visible after close=" + fmt_bool(after));
    } else if (f == 10) {
        // Values unlike those of frame 5 (tier 2, 1.6, "pad") go in first, so the line below tells
        // what the load brought back from what was already in memory.
        tier = 0;
        steer_sens = 1.0;
        control_mode = "touch";
        _settings_load();
        // Must follow the load: the line below prints the light's distance and the fog's density,
        // not just the loaded members.
        _settings_apply();
        log_out(std::string("[set] reloaded tier=") + tier_label(tier) +
                " shadow_dist=" + sun_shadow_dist(sun_node) + " fog=" + fog_density(env_node) +
                " sens=" + fmt_real(steer_sens) + " mode=" + control_mode);
    }
}

void World::_test_input() {
    const std::string& mode = switches.tests;
    if (mode.empty()) return;
    // The flags start each scripted frame released, so a mode only names the frames in which a
    // control is held, and a button held on screen doesn't carry into the script. With no mode the
    // return above leaves the player's flags alone.
    touch_up = touch_down = touch_left = touch_right = false;
    const int f = frame_i;

    if (mode == "steer") {
        touch_right = true;
        // From km/h to m/s: 36 gives 10. At 0 _steer_report prints nothing.
        _steer_hold = parse_real_lenient(switches.steer_kmh) / 3.6;  // 0 when unset
    } else if (mode == "brake") {
        // Gas and brake overlap in frames 91 to 150; from 151 on the brake is held alone.
        touch_up = f <= 150;
        touch_down = f >= 91;
    } else if (mode == "turn") {
        touch_up = true;
        // Right for 60 frames, 61 to 120, then left from 121 on with no frame between them; the
        // gas stays on throughout.
        touch_right = f >= 61 && f <= 120;
        touch_left = f >= 121;
    } else if (mode == "reverse") {
        touch_down = true;
    } else if (mode == "smart") {
        // Both pedals are held in frames 91 to 200, the brake alone in 201 to 260, and the gas
        // alone again from 261.
        touch_up = f <= 200 || f >= 261;
        touch_down = f >= 91 && f <= 260;
    } else if (mode == "end") {
        touch_up = true;
    } else if (mode == "items") {
        if (f == 5) _test_items();
    } else if (mode == "fuel") {
        touch_up = f <= 240;
        // Frame 300 prints here too, ahead of the move below, so that line still has the speed the
        // car arrived with.
        if (f % 60 == 0)
            log_out("[fuel] f=" + std::to_string(f) + " fuel=" + fmt_step(fuel, 0.01) +
                    " speed=" + fmt_step(car_speed, 0.01));
        if (f == 300) {
            // Without a hero car there is nothing to carry to the pump; the line still shows
            // the tank.
            if (car) {
                // The car keeps its height; the station's y is a ground coordinate and goes into
                // the car's z.
                Vec3 p = car->position();
                car->set_position(Vec3(STATIONS[0].x, p.y, STATIONS[0].y));
            }
            // Cleared along with the move, or the car would drive on from the pump with the speed
            // it had.
            car_speed = 0.0;
            touch_up = false;
            log_out("[fuel] at station, fuel=" + fmt_step(fuel, 0.01));
        } else if (f > 300 && f % 60 == 0) {
            log_out("[fuel] refuel f=" + std::to_string(f) + " fuel=" + fmt_step(fuel, 0.01) +
                    " refuelling=" + fmt_bool(_refuelling));
        }
    } else if (mode == "save") {
        if (f == 20) {
            if (car) {
                Vec3 p = car->position();
                // Both numbers are exact in single precision, so the position itself adds no
                // rounding to the printed line.
                car->set_position(Vec3(3.75f, p.y, -12.5f));
            }
            car_heading = 2.5;
            coins = 137;
            _save_write();
            const Vec3 pos = car ? car->position() : Vec3(0.0f);
            log_out("[save] wrote pos=" + fmt_vec3(pos) +
                    " heading=" + fmt_step(car_heading, 0.01) + " coins=" + std::to_string(coins));
        }
    } else if (mode == "mouse") {
        if (f == 5) {
            mouse_look = true;
            // The pointer's position stays where it is; just the relative motion of 10 px is
            // reported.
            Input::get().inject(
                pointer_motion_event(Input::get().pointer_position(), Vec2(10.0f, 0.0f)));
            log_out("[mouse] injected +10 px, cam_mouse_yaw=" + fmt_step(cam_mouse_yaw, 0.001));
        } else if (f == 40) {
            log_out("[mouse] events=" + std::to_string(mm_events) + " px=" + fmt_real(mm_px) +
                    " sens=" + fmt_real(mouse_sens));
            const Vec3 cam_pos = cam ? cam->global_position() : Vec3(0.0f);
            const Vec3 pos = car ? car->position() : Vec3(0.0f);
            log_out("[mouse] after decay cam_mouse_yaw=" + fmt_step(cam_mouse_yaw, 0.001) +
                    " cam_pos=" + fmt_vec3(cam_pos) + " car=" + fmt_vec3(pos));
        }
    } else if (mode == "settings") {
        _test_settings(f);
    } else if (mode == "joy") {
        // This mode sets no touch flag: its driving input comes as pad events. Each is sent once
        // and the axis is expected to hold its value, so the stick stays at full right from frame
        // 60 on.
        if (f == 10) {
            _joy_ev(PadAxis::TriggerRight, 1.0f);
            log_err("[joy] f10 TRIGGER_RIGHT=1.0");
        } else if (f == 60) {
            _joy_ev(PadAxis::LeftX, 1.0f);
            log_err("[joy] f60 LEFT_X=1.0");
        } else if (f == 120) {
            // Gas off and brake on go out in the same frame, so the two triggers don't overlap.
            _joy_ev(PadAxis::TriggerRight, 0.0f);
            _joy_ev(PadAxis::TriggerLeft, 1.0f);
            log_err("[joy] f120 TRIGGER_LEFT=1.0 gas off");
        }
        if (f > 10 && f % 20 == 0) {
            const Input& in = Input::get();
            log_err("[joy] f=" + std::to_string(f) +
                    " gas_axis=" + fmt_step(in.pad_axis(pad_id, PadAxis::TriggerRight), 0.01) +
                    " brake_axis=" + fmt_step(in.pad_axis(pad_id, PadAxis::TriggerLeft), 0.01) +
                    " stick=" + fmt_step(in.pad_axis(pad_id, PadAxis::LeftX), 0.01) + " speed=" +
                    fmt_step(car_speed, 0.01) + " heading=" + fmt_step(car_heading, 0.01));
        }
    } else if (mode == "lane") {
        // Put back from frame 2 on, in each frame, so steering or a push can't carry the car out
        // of the lane at x = 2.3. Height and z are kept, leaving it free to move along the street.
        if (f >= 2 && car) {
            Vec3 p = car->position();
            car->set_position(Vec3(2.3f, p.y, p.z));
        }
    } else if (mode == "wall") {
        touch_up = true;
        touch_right = f >= 31;
    }
    // "idle" and any name that is no mode: nothing but the status line.

    if (f % 10 == 0) log_err(_test_status_line(mode));
}

void World::_steer_report() {
    // Written as a negated comparison so that a NaN speed is turned away as well as 0 or less. The
    // equality with 240 makes it a single report, after the lock has been held for a while.
    if (!(_steer_hold > 0.0) || frame_i != 240) return;
    const double v = _steer_hold;
    const double yaw = std::fabs(yaw_rate);
    // Lateral acceleration of steady cornering is yaw rate times speed: 0.5 rad/s at 10 m/s gives
    // 5 m/s2, printed as 0.51 g. The speed is the one asked for, not car_speed.
    const double a = yaw * v;
    log_out(
        strprintf("[steer] %.0f km/h full lock: yaw=%.3f rad/s (%.1f deg/s) a_lat=%.2f m/s2 "
                  "(%.2f g) lock_deg=%.1f",
                  v * 3.6, yaw, yaw * 180.0 / PI, a, a / 9.81, veh.steer_lock_deg(v)));
    // The tyre line needs a step result; without one the report ends after its first line.
    if (_last_res.empty()) return;
    const StepResult& r = _last_res;
    log_out(
        strprintf("[steer]   af=%.2f deg ar=%.2f deg fy_f=%.0f N fy_r=%.0f N mu_f=%.2f "
                  "mu_r=%.2f fz_f=%.0f fz_r=%.0f vy=%.2f r_cap=%.3f",
                  r.alpha_f * 180.0 / PI, r.alpha_r * 180.0 / PI, r.fy_f, r.fy_r, r.mu_f, r.mu_r,
                  r.fz_f, r.fz_r, car_vy, r.r_cap));
}

}  // namespace orv
