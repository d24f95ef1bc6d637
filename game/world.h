// The World: root of the world scene. A 3D node whose game state is plain public fields, so
// test modes and harness programs read and set them by name. Its operations are spread over
// game/*.cpp by concern; this file declares them all. world.cpp holds the entry sequence,
// the stage table and the per-frame update; save_game.cpp the save and the autosave.
//
//   auto w = std::make_unique<World>();
//   w->staged = true;           // the Boot runs the stages, one per displayed frame
//   parent->add_child(std::move(w));   // runs the entry sequence
//   for (int i = 1; i <= w->stage_count(); ++i) w->_run_stage(i);
//
// Without `staged` (and without STAGED=1) the entry sequence builds all stages itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/scene/spatial_node.h"
#include "game/driving.h"
#include "game/env_switches.h"
#include "game/footprint.h"
#include "game/street_cars.h"
#include "game/vehicle_model.h"
#include "game/world_records.h"

namespace orv {

class Button;
class Camera;
class ColorRect;
class Label;
class DirectionalLight;
class Material;
class Mesh;
class MeshInstance;
class Rng;
class SurfaceMaterial;
class EnvironmentNode;
class GameSound;

// The motion fields (car_speed, car_heading, steer_smooth, yaw_rate, car_vy, _prev_v,
// _steer_hold, _last_res) are the World's own through MotionState, so the driving step works
// on them in place.
class World : public SpatialNode, public MotionState {
  public:
    // Loads a packaged scene by resource path and instances it, or gives null when the file
    // is missing or unreadable. Stage 10 asks it for the hero car.
    using SceneLoader = std::function<std::unique_ptr<SpatialNode>(const std::string& path)>;
    // What new Worlds start with in `scene_loader`: packaged scenes from the resource root.
    static SceneLoader& default_scene_loader();

    World();
    ~World() override;

    // --- constants -------------------------------------------------------------------
    // The driving constants live with the driving rules (driving.h).
    static constexpr double MAX_SPEED = orv::MAX_SPEED;
    static constexpr double ACCEL = orv::ACCEL;
    static constexpr double BRAKE = orv::BRAKE;
    static constexpr double ROLL_DRAG = orv::ROLL_DRAG;
    static constexpr double WHEELBASE = orv::WHEELBASE;
    static constexpr double YAW_MAX = orv::YAW_MAX;
    static constexpr double STEER_SMOOTH = orv::STEER_SMOOTH;
    static constexpr double YAW_SMOOTH = orv::YAW_SMOOTH;
    static constexpr double FADE_TIME = 0.15;     // s
    static constexpr Vec2 CAR_HALF{0.95f, 2.3f};  // half extents: across, along
    static constexpr double FUEL_MAX = 55.0;
    static constexpr double FUEL_BURN = 0.02;  // per second at full gas
    static constexpr std::array<Vec2, 2> STATIONS{Vec2{-8.0f, -30.0f},
                                                  Vec2{8.0f, 62.0f}};  // (x, z)
    static constexpr std::array<Vec3, 8> PAINT{Vec3{0.78f, 0.78f, 0.8f},  Vec3{0.62f, 0.1f, 0.09f},
                                               Vec3{0.1f, 0.18f, 0.36f},  Vec3{0.13f, 0.3f, 0.22f},
                                               Vec3{0.85f, 0.72f, 0.1f},  Vec3{0.28f, 0.28f, 0.3f},
                                               Vec3{0.55f, 0.42f, 0.24f}, Vec3{0.72f, 0.3f, 0.1f}};
    static constexpr std::array<const char*, 3> TIERS{"low", "mid", "high"};

    static constexpr int STAGE_COUNT = 19;
    static constexpr const char* HERO_CAR_PATH = "assets/car/hero_car.glb";
    static constexpr float ROAD_TOP = 0.06f;  // the car's height on the road, never changed

    // --- assembly ----------------------------------------------------------------------
    bool staged = false;
    // The environment switches, read once when the World is made.
    EnvSwitches switches = EnvSwitches::read();
    int frame_i = 0;             // World updates so far
    double _elapsed = 0.0;       // sum of the frame times of all World updates
    SpatialNode* car = nullptr;  // the hero car, once stage 10 has built it
    SceneLoader scene_loader;

    // --- vehicle model ------------------------------------------------------------------
    VehicleModel veh;

    // --- movement, collision and street wrap -------------------------------------------
    std::vector<Footprint> blockers;      // static obstacles, only ever added to
    std::vector<Footprint> dyn_blockers;  // moving obstacles of this update
    ColorRect* veil = nullptr;            // full-screen black overlay, created by stage 15
    double fade = 0.0;                    // the veil's opacity
    int wrap_state = 0;                   // 0, 1 or 2
    bool _hit_this_frame = false;

    // --- fuel ---------------------------------------------------------------------------
    double fuel = 40.0;
    bool _refuelling = false;

    // --- sky and light ------------------------------------------------------------------
    EnvironmentNode* env_node = nullptr;   // the world's environment settings
    DirectionalLight* sun_node = nullptr;  // the sun light

    // --- buildings ----------------------------------------------------------------------
    std::map<std::string, std::shared_ptr<Material>> _wall_cache;
    std::vector<LibrarySlot> _lib_slots{
        {"building_0.glb", -1.0, 22.0, 16.58, 13.63, 0.02},
        {"building_1.glb", -1.0, 3.0, 11.53, 13.39, 0.18},
        {"building_2.glb", 1.0, 22.0, 10.83, 11.6, 0.01},
        {"building_3.glb", 1.0, 2.0, 15.7, 11.02, -0.14},
    };

    // --- street cars --------------------------------------------------------------------
    std::map<int, std::shared_ptr<Mesh>> _lp_geo;  // car kind -> mesh
    std::map<std::string, std::shared_ptr<Material>> _lp_mats;
    std::vector<TrafficCar> traffic;
    // (street_cars.cpp)
    void _lp_init();                                // the shared "dark", "light", "red", "rim"
    std::shared_ptr<Material> _paint_mat(int idx);  // "paint_<idx mod 8>", made on first use
    // A holder of kind idx mod 3 in paint idx mod 8, not placed or added yet.
    std::unique_ptr<SpatialNode> _make_street_car(int idx);
    bool _hero_car_loads();  // stages 11 and 12 build nothing without the hero car asset
    std::optional<bool> _hero_asset_ok;  // what asking the loader for it gave, once asked
    void _parked_cars();                 // stage 11: parked cars and their footprints
    void _traffic();                     // stage 12: the three traffic cars
    void _update_traffic(double delta);  // step 4: moves the traffic, rebuilds dyn_blockers
    int _stopped_traffic() const;        // traffic cars the last update held for the hero car
    // Ground rectangles of the low things standing on the sidewalks (lamps, bins, bollards,
    // parked cars' tails), sorted by z: what parked cars and people keep clear of.
    std::vector<Footprint> _sidewalk_things() const;
    // Scratch of the traffic update (reused), and each traffic car's see-through look
    std::vector<double> _traffic_spd, _traffic_x;
    std::map<const Node*, StreetCarFade> _traffic_fade;

    // --- pedestrians --------------------------------------------------------------------
    bool peds_enabled = false;  // PEDS == "1" when the World is created
    std::vector<Pedestrian> peds;
    std::array<std::shared_ptr<Mesh>, 4> _ped_meshes;  // torso, head, leg, arm: everyone's
    std::vector<Footprint> _ped_things;  // what stands on the sidewalks, for stepping round
    std::vector<double> _ped_spd;        // scratch of the pedestrian update (reused)
    std::vector<int> _ped_leader;
    // (pedestrians.cpp)
    // A new figure with its own three materials, drawing from rng; the caller places the
    // figure, which it receives in `figure`, and fills in `dir` and `speed`.
    Pedestrian _make_person(Rng& rng, std::unique_ptr<SpatialNode>& figure);
    void _pedestrians();                               // stage 13, only with peds_enabled
    void _update_pedestrians(double delta, double t);  // step 5, t = _elapsed

    // --- chase camera -------------------------------------------------------------------
    Camera* cam = nullptr;
    double cam_yaw = 0.0;
    bool cam_ready = false;
    double cam_rev = 0.0;
    double cam_mouse_yaw = 0.0;
    bool mouse_look = false;
    int mm_events = 0;
    double mm_px = 0.0;

    // --- touch controls -----------------------------------------------------------------
    bool touch_up = false;
    bool touch_down = false;
    bool touch_left = false;
    bool touch_right = false;
    std::map<std::string, Button*> _btn_nodes;  // control-flag name -> on-screen button
    std::map<int, std::string> _fingers;        // finger index -> control-flag name (mouse: -1)
    // The rest of stage 15, after the veil: the buttons' layer and the four buttons.
    void _touch_ui();
    void _fit_touch_buttons();  // each frame: the buttons apart and on screen in narrow views
    // The flag whose zone holds `pos` (view pixels), "" when none does.
    std::string _prop_at(Vec2 pos) const;
    void _set_touch(const std::string& prop, bool on);  // the flag and its button's look
    void _release_finger(int i);
    bool* _touch_flag(const std::string& prop);  // null for a name that is no control
    // The World's input handler: touch fingers by index, the mouse as finger -1, and the
    // mouse look of the chase camera.
    void on_input(InputEvent& ev) override;

    // --- gamepad ------------------------------------------------------------------------
    int pad_id = 0;
    std::string pad_desc = "none";
    bool _pad_followed = false;  // stage 19 subscribed _on_joy_changed to connection changes
    void _on_joy_changed(int device, bool connected);
    void _pad_load_mappings();  // assets/pads/mappings.json into the mapping database
    void _pad_scan();           // the first connected pad drives

    // --- HUD and throttle log -----------------------------------------------------------
    Label* hud_label = nullptr;
    Label* pad_label = nullptr;
    Label* fuel_label = nullptr;
    int _drops = 0;
    std::string _last_drop = "none";
    std::string _last_drop_info;
    bool _prev_touch_up = false;
    std::vector<std::string> _thr_log;
    static constexpr size_t THR_LOG_MAX = 600;
    void _hud();  // stage 16
    // Step 13.8: the status, fuel and pad lines from the current state.
    void _hud_refresh(double dt);
    void _thr_note(const std::string& line);
    void _thr_dump();
    static std::string thr_log_path();  // throttle_log.txt in the per-user data directory
    // Step 13.4: the touch_up note and the drop detection, after the move.
    void _thr_step(double gas, double brake, double speed_before_move);

    // --- settings -----------------------------------------------------------------------
    int tier = 1;
    double steer_sens = 1.0;
    std::string control_mode = "touch";
    double mouse_sens = 1.0;
    double render_scale = 1.0;
    double shadow_dist = 45.0;
    double view_dist = 140.0;
    int traffic_cap = 3;
    int msaa = 0;
    bool show_fps = true;
    int shadow_splits = 2;
    // (settings.cpp) settings.cfg in the per-user data directory; "" when there is none.
    std::string _settings_path() const;
    void _settings_load();         // the file into the fields, clamped; applies nothing
    void _settings_save();         // all eleven values, atomically; logs the write's code
    void _apply_item_settings();   // render scale, msaa, sun shadows, view, visible traffic
    void _settings_apply();        // stage 17: the tier's fog, then the items
    void _settings_changed();      // apply, save, refresh the page: the end of every change
    int _visible_traffic() const;  // traffic records whose car node is visible

    // --- settings panel -----------------------------------------------------------------
    Node* settings_panel = nullptr;
    Node* settings_label = nullptr;
    std::map<std::string, Node*> _item_labels;
    // Shows the panel (or hides it with false); nothing before stage 18 has built it.
    void _settings_open(bool open_it = true);
    void _settings_ui();  // stage 18: the page, hidden, with every text filled
    // One row (title, minus, value, plus) appended to the list `vb`; its value label is
    // registered in _item_labels under `key`.
    void _add_item_row(Node* vb, const std::string& key, const std::string& title);
    std::string _item_text(const std::string& key) const;  // "100%", "45 m", "2x", "on"
    void _item_step(const std::string& key, int dir);      // dir -1 or +1, then the change
    void _settings_refresh();  // every value label and the summary from the fields

    // --- sound (sound.cpp) ---------------------------------------------------------------
    GameSound* _sound = nullptr;  // the process's sound, once a device plays it
    void _sound_step(double dt, const DriveInput& in);  // last step of the update
    void _sound_toggle_mute();                          // the M key; remembered in sound.cfg

    // --- save game ----------------------------------------------------------------------
    int coins = 0;
    double _save_t = 0.0;    // seconds since the last autosave
    Vec3 _loaded_pos{0.0f};  // car position read from the save
    bool _has_save = false;
    bool _save_write_failed = false;  // a failed write has been said once on the terminal

    // --- stages and the frame loop (world.cpp) -----------------------------------------
    int stage_count() const { return STAGE_COUNT; }
    std::string stage_name(int i) const;  // "" for 0 and for anything outside 1..19
    void _run_stage(int i);
    void _car();  // stage 10: the hero car

    void on_enter() override;           // the entry sequence
    void on_frame(double dt) override;  // the per-frame update
    void on_close_request() override;   // writes the save

    // "[drive] frame=20 pos=(0.0, 0.06, 40.0) speed=0.0 heading=3.142"
    static std::string drive_log_line(int frame, const Vec3& pos, double speed, double heading);

    // --- driver input and motion (driving.cpp) -----------------------------------------
    DriveControls _drive_controls() const;  // keys, touch flags and the pad `pad_id`
    // Steps 6 to 11 and, while the car exists, 13.1 to 13.3 of the update: the merge once,
    // then speed law, hold, steering, yaw, heading, fuel and the move with collision in
    // steps of at most 1/60 s. Returns the frame's gas, brake and steer and the speed before
    // its first move, for the throttle log; _hit_this_frame says whether any step hit.
    DriveFrame _drive_frame(double dt);
    // Steps 7 to 11 for one motion step of dt.
    void _drive(const DriveInput& in, double dt);

    // --- movement, collision and street wrap (movement.cpp) ----------------------------
    void _add_blocker(const Vec3& centre, double half_x, double half_z);
    bool _free(double x, double z) const;
    void _move_car(const Vec3& step);
    void _wrap_and_fade(double dt);  // steps 13.5 to 13.7: wrap, veil opacity, rotation
    void _veil();                    // first action of stage 15

    // --- fuel (fuel.cpp) ----------------------------------------------------------------
    void _fuel_step(double gas, double dt);

    // --- sky, clouds and light (sky.cpp) ------------------------------------------------
    void _sky();     // stage 1: environment, stored in env_node
    void _clouds();  // stage 2: the drifting cloud layer
    void _light();   // stage 3: fill light, then the sun (sun_node)

    // --- ground, street surface and road wear (street.cpp) -----------------------------
    void _ground();     // stage 4
    void _street();     // stage 5: road, sidewalks, kerbs, centre dashes
    void _road_wear();  // stage 8: stains and tyre tracks
    // A box of `size` centred at `pos` with the shared library surface `mat_name` (none
    // when empty), added to the World; the caller may replace its material.
    MeshInstance* _box(const Vec3& size, const Vec3& pos, const std::string& mat_name);

    // --- street furniture (props.cpp) ---------------------------------------------------
    void _props();  // stage 9: lamps, bins and bollards

    // --- chase camera and mouse look (chase_camera.cpp) --------------------------------
    void _camera();  // stage 14
    void _place_camera(double delta = 0.0);
    void _mouse_look_input(InputEvent& ev);

    // --- street-front buildings and backdrop (buildings.cpp) --------------------------
    void _buildings();  // stage 6; ends by calling _backdrop
    void _backdrop();   // the row of taller buildings closing the view at z = -104
    // A new wall material of `kind`, tinted; prototypes are cached in _wall_cache.
    std::shared_ptr<SurfaceMaterial> _wall_mat(const std::string& kind, double tint,
                                               bool with_ao = false);
    // True when a library slot on side `sgn` claims the stretch of street at `z`.
    bool _lib_reserved(double sgn, double z) const;

    // --- library buildings (library_buildings.cpp) --------------------------------------
    void _buildings4();         // stage 7
    void _close_street_edge();  // end of stage 7: the gaps in the building line closed
    // Merges the boxes of every mesh in the subtree, carried into the frame of `node`'s
    // parent (whose accumulated transform is `parent_xf`), into `acc`.
    static void _subtree_aabb(const SpatialNode& node, const Transform& parent_xf,
                              std::optional<Aabb>& acc);

    // --- save game (save_game.cpp) -------------------------------------------------------
    std::string _save_path() const { return save_file_path(); }
    static std::string save_file_path();  // save.cfg in the per-user data directory
    void _save_read();
    void _save_write();
    void _autosave(double dt);  // the frame's autosave step

    // --- test modes (test_modes.cpp) -------------------------------------------------------
    void _test_input();    // step 3: the script TESTS names, and the status line
    void _steer_report();  // step 12: the "steer" mode's lines on update 240
    // A gamepad axis report of device 0, fed in as if the device had sent it.
    void _joy_ev(PadAxis axis, float value);
    std::string _test_status_line(const std::string& mode) const;
    void _test_items();          // the "items" mode's sequence
    void _test_settings(int f);  // the "settings" mode at frames 5, 8 and 10
};

}  // namespace orv
