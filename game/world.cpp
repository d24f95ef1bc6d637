#include "game/world.h"

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "game/scene_instance.h"

namespace orv {

namespace {

// Display names of the stages, shown on the boot screen after "بنبني: ".
const char* const STAGE_NAMES[World::STAGE_COUNT + 1] = {
    "",
    "السما",
    "السحاب",
    "الإضاءة",
    "الأرض",
    "الشارع",
    "المباني",
    "مباني المكتبة",
    "وسخ الأسفلت",
    "الديكور",
    "العربية",
    "العربيات الواقفة",
    "المرور",
    "المشاة",
    "الكاميرا",
    "أزرار اللمس",
    "العدّاد",
    "الإعدادات",
    "شاشة الإعدادات",
    "الدراعة",
};

}  // namespace

World::SceneLoader& World::default_scene_loader() {
    static SceneLoader loader = [](const std::string& path) { return load_scene_instance(path); };
    return loader;
}

World::World() : SpatialNode("World"), scene_loader(default_scene_loader()) {
    peds_enabled = switches.peds;
}

World::~World() {
    // The World is about to go: keep where the car stood. Children are still alive here.
    _save_write();
}

std::string World::stage_name(int i) const {
    if (i < 0 || i > STAGE_COUNT) return "";
    return STAGE_NAMES[i];
}

void World::_run_stage(int i) {
    switch (i) {
        case 1:
            _sky();
            break;
        case 2:
            _clouds();
            break;
        case 3:
            _light();
            break;
        case 4:
            _ground();
            break;
        case 5:
            _street();
            break;
        case 6:
            _buildings();
            break;
        case 7:
            _buildings4();
            _close_street_edge();
            break;
        case 8:
            _road_wear();
            break;
        case 9:
            _props();
            break;
        case 10:
            if (!switches.nocar) _car();
            break;
        case 11:
            if (!switches.nocar) _parked_cars();
            break;
        case 12:
            _traffic();
            break;
        case 13:
            if (peds_enabled) _pedestrians();
            break;
        case 14:
            _camera();
            break;
        case 15:
            _veil();
            _touch_ui();
            break;
        case 16:
            _hud();
            break;
        case 17:
            _settings_apply();
            break;
        case 18:
            _settings_ui();
            break;
        case 19:
            _pad_followed = true;  // _on_joy_changed from now on (see on_input)
            _pad_load_mappings();
            _pad_scan();
            break;
        default:
            break;  // not a stage: nothing to build
    }
}

void World::_car() {
    if (!scene_loader) return;
    std::unique_ptr<SpatialNode> inst = scene_loader(HERO_CAR_PATH);
    // A car that cannot be loaded leaves the World without one for the whole run, silently.
    if (!inst) return;
    inst->set_name("HeroCar");
    Vec3 pos = _has_save ? _loaded_pos : Vec3(0.0f, ROAD_TOP, 40.0f);
    inst->set_position(pos);
    // The heading reached so far, which controls held during a staged build may have turned.
    inst->set_rotation_y(float(car_heading));
    car = add(std::move(inst));
}

void World::on_enter() {
    veh.load_reference(resource_root());
    _settings_load();
    _save_read();
    if (staged || switches.staged) return;
    for (int i = 1; i <= STAGE_COUNT; ++i) _run_stage(i);
}

void World::on_close_request() {
    _save_write();
}

std::string World::drive_log_line(int frame, const Vec3& pos, double speed, double heading) {
    return strprintf("[drive] frame=%d pos=%s speed=%s heading=%s", frame, fmt_vec3(pos).c_str(),
                     fmt_step(speed, 0.01).c_str(), fmt_step(heading, 0.001).c_str());
}

void World::on_frame(double dt) {
    // 1. frame counter
    ++frame_i;
    // 2. autosave timer
    _autosave(dt);
    // 3. scripted test input
    _test_input();
    // 4. traffic, which rebuilds dyn_blockers before the car moves
    _update_traffic(dt);
    // 5. pedestrians
    _elapsed += dt;
    _update_pedestrians(dt, _elapsed);

    // --- driving, steps 6 to 11 and 13.1 to 13.3 -----------------------------------------
    // Merge, speed law, steering-test hold, steering, yaw rate and lateral velocity,
    // heading and _prev_v, then (with the car) fuel and the move, in steps of at most
    // 1/60 s. `in` carries this update's gas and brake on to the throttle log.
    const DriveFrame drive = _drive_frame(dt);
    const DriveInput& in = drive.in;
    // --- end of driving, steps 6 to 11 and 13.1 to 13.3 ----------------------------------

    // 12. steering report on update 240 while _steer_hold > 0
    _steer_report();

    // 13. only while the hero car exists
    if (car) {
        // Steps 13.1 to 13.3 (fuel, then the move) ran inside _drive_frame.
        const double speed_before_move = drive.speed_before_move;

        // 13.4 throttle-log notes and speed-drop detection
        _thr_step(in.gas, in.brake, speed_before_move);

        // --- driving, steps 13.5 to 13.7 ---------------------------------------------
        _wrap_and_fade(dt);
        // --- end of driving, steps 13.5 to 13.7 --------------------------------------

        // 13.8 HUD text every 12th frame when hud_label exists
        _hud_refresh(dt);

        // 13.9 drive log
        if (frame_i % 20 == 0)
            log_err(drive_log_line(frame_i, car->position(), car_speed, car_heading));
    }

    // --- driving, step 14 ---------------------------------------------------------------
    _place_camera(dt);
    // --- end of driving, step 14 --------------------------------------------------------

    // The touch buttons follow the view's width (a narrow phone view would overlap them).
    _fit_touch_buttons();

    // Sound follows everything above; it changes no state of the World.
    _sound_step(dt, in);
}

}  // namespace orv
