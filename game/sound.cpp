#include "game/sound.h"

#include <algorithm>
#include <cmath>

#include "engine/app/options.h"
#include "engine/audio/audio_out.h"
#include "engine/core/log.h"
#include "engine/io/config_file.h"
#include "engine/io/paths.h"

namespace orv {

namespace {

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// How the voices are built. The glide times are what makes each part feel physical: an
// engine has inertia, a squeal comes and goes quickly, a veil's whoosh follows the fade.
constexpr VoiceShape ENGINE_SHAPE{.harmonics = 6, .noise_q = 2.0f, .smooth = 0.08f};
constexpr VoiceShape SQUEAL_SHAPE{
    .harmonics = 3, .noise_q = 3.0f, .wobble_hz = 7.0f, .smooth = 0.05f};
constexpr VoiceShape KNOCK_SHAPE{.harmonics = 2,
                                 .noise_q = 0.8f,
                                 .one_shot = true,
                                 .attack = 0.002f,
                                 .decay = 0.16f,
                                 .pitch_drop = 0.8f};
constexpr VoiceShape TICK_SHAPE{
    .harmonics = 1, .noise_q = 2.0f, .one_shot = true, .attack = 0.001f, .decay = 0.012f};
constexpr VoiceShape CHIME_SHAPE{
    .harmonics = 3, .noise_q = 1.0f, .one_shot = true, .attack = 0.004f, .decay = 0.5f};
constexpr VoiceShape WHOOSH_SHAPE{.harmonics = 1, .noise_q = 1.2f, .smooth = 0.03f};
constexpr VoiceShape TRAFFIC_SHAPE{.harmonics = 5, .noise_q = 2.0f, .smooth = 0.1f};

constexpr float MASTER = 0.8f;
constexpr double ENGINE_IDLE_GAIN = 0.22;  // standing or coasting
constexpr double ENGINE_GAS_GAIN = 0.38;   // added at full gas
constexpr double TRAFFIC_GAIN = 0.16;      // a traffic car right beside the listener
constexpr double TRAFFIC_NEAR = 6.0;       // m: the distance at which it is half as loud

}  // namespace

EngineNote engine_note(double speed) {
    const double v = std::fabs(speed);
    EngineNote n;
    n.gear = int(GEAR_TOP.size());
    for (size_t g = 0; g < GEAR_TOP.size(); ++g) {
        if (v < GEAR_TOP[g]) {
            n.gear = int(g) + 1;
            break;
        }
    }
    // Below idle the clutch slips and the engine holds its idle.
    n.rpm = std::max(IDLE_RPM, v / GEAR_TOP[size_t(n.gear - 1)] * SHIFT_RPM);
    n.freq = n.rpm / 30.0;
    return n;
}

double squeal_amount(double speed, double slip, double brake) {
    const double v = std::fabs(speed);
    // The car's tyres reach 0.05 to 0.09 rad in a full-lock turn at speed and a few
    // thousandths in a lane change: the squeal starts between the two.
    const double lateral = clamp01((std::fabs(slip) - 0.035) / 0.065) * clamp01((v - 2.0) / 3.0);
    const double braking = 0.8 * clamp01((brake - 0.3) / 0.7) * clamp01((v - 3.0) / 2.0);
    return std::max(lateral, braking);
}

double knock_amount(double speed_lost) {
    if (!(speed_lost > 0.0)) return 0.0;
    // A scrape along a wall loses a few cm/s per update: a faint touch, not a bang.
    double a = speed_lost < 0.3 ? 0.15 * speed_lost / 0.3 : 0.15 + speed_lost / 6.0;
    a = std::min(a, 1.0);
    return a < 0.03 ? 0.0 : a;
}

GameSound::GameSound(Mixer& mix) : mix_(mix) {
    v_.engine = mix_.add_voice(ENGINE_SHAPE);
    v_.squeal = mix_.add_voice(SQUEAL_SHAPE);
    v_.knock = mix_.add_voice(KNOCK_SHAPE);
    v_.tick = mix_.add_voice(TICK_SHAPE);
    v_.chime[0] = mix_.add_voice(CHIME_SHAPE);
    v_.chime[1] = mix_.add_voice(CHIME_SHAPE);
    v_.whoosh = mix_.add_voice(WHOOSH_SHAPE);
    for (int& t : v_.traffic) t = mix_.add_voice(TRAFFIC_SHAPE);

    // The struck voices keep one timbre; only their strike changes.
    mix_.set(
        v_.knock,
        {.freq = 55.0f, .gain = 1.0f, .noise = 0.6f, .noise_freq = 350.0f, .brightness = 0.3f});
    mix_.set(v_.tick, {.freq = 2600.0f, .gain = 0.5f, .noise = 0.4f, .noise_freq = 5000.0f});
    mix_.set(v_.chime[0], {.freq = 1318.5f, .gain = 1.0f, .brightness = 0.2f});  // E6
    mix_.set(v_.chime[1], {.freq = 1046.5f, .gain = 1.0f, .brightness = 0.2f});  // C6
    mix_.set_master(MASTER);
}

void GameSound::reset() {
    first_ = true;
    tick_t_ = 0.0;
    chime_t_ = -1.0;
    knock_t_ = 1e9;
    last_knock_ = 0.0;
}

void GameSound::update(const SoundInputs& in) {
    const double dt = std::max(in.dt, 0.0);
    if (first_) prev_fuel_ = in.fuel;  // no chime for a tank that was full before we listened
    first_ = false;

    // Engine: alive while there is fuel; a dead engine winds down and falls silent.
    const bool alive = in.has_car && in.fuel > 0.0;
    const EngineNote note = engine_note(in.speed);
    const double gas = clamp01(in.gas);
    mix_.set(v_.engine, {.freq = float(alive ? note.freq : note.freq * 0.5),
                         .gain = float(alive ? ENGINE_IDLE_GAIN + ENGINE_GAS_GAIN * gas : 0.0),
                         .noise = float(alive ? 0.05 + 0.12 * gas : 0.0),
                         .noise_freq = float(note.freq * 3.0),
                         .brightness = float(0.45 + 0.35 * gas)});

    // Tyres.
    const double sq = in.has_car ? squeal_amount(in.speed, in.slip, in.brake) : 0.0;
    mix_.set(v_.squeal, {.freq = float(850.0 + 500.0 * sq),
                         .gain = float(0.28 * sq),
                         .noise = float(0.2 * sq),
                         .noise_freq = 2400.0f,
                         .brightness = 0.35f,
                         .wobble = 0.03f});

    // Knocks.
    knock_t_ += dt;
    if (in.has_car && in.hit) {
        const double a = knock_amount(in.speed_lost);
        if (a > 0.0 && (knock_t_ >= KNOCK_GAP || a > 1.5 * last_knock_)) {
            mix_.trigger(v_.knock, float(a));
            ++knocks_;
            knock_t_ = 0.0;
            last_knock_ = a;
        }
    }

    // The fuel station: the pump ticks while it fills, and chimes once at full.
    const bool full = in.fuel >= in.fuel_max - 1e-9;
    if (in.has_car && in.refuelling && !full) {
        tick_t_ += dt;
        if (tick_t_ >= TICK_EVERY) {
            tick_t_ -= TICK_EVERY;
            mix_.trigger(v_.tick, 0.35f);
            ++ticks_;
        }
    } else {
        tick_t_ = 0.0;
    }
    if (in.has_car && in.refuelling && full && prev_fuel_ < in.fuel_max - 1e-9) {
        mix_.trigger(v_.chime[0], 0.4f);
        chime_t_ = CHIME_GAP;
        ++chimes_;
    }
    if (chime_t_ >= 0.0) {
        chime_t_ -= dt;
        if (chime_t_ < 0.0) mix_.trigger(v_.chime[1], 0.4f);
    }
    prev_fuel_ = in.fuel;

    // The wrap: air rushing while the veil is dark, rising as it closes.
    const double f = clamp01(in.fade);
    mix_.set(v_.whoosh,
             {.freq = 100.0f, .noise = float(0.45 * f), .noise_freq = float(300.0 + 1500.0 * f)});

    // Traffic: quieter engines, placed around the listener by distance and side.
    const double side_x = -std::cos(in.heading), side_z = std::sin(in.heading);
    for (int i = 0; i < SoundInputs::MAX_TRAFFIC; ++i) {
        if (!in.has_car || i >= in.traffic_count) {
            mix_.set(v_.traffic[size_t(i)], {.gain = 0.0f});
            continue;
        }
        const TrafficSound& t = in.traffic[size_t(i)];
        const double dx = t.x - in.x, dz = t.z - in.z;
        const double d = std::hypot(dx, dz);
        const double near = d / TRAFFIC_NEAR;
        const double gain = TRAFFIC_GAIN / (1.0 + near * near);
        const double pan = std::clamp((dx * side_x + dz * side_z) / std::max(d, 1.0), -1.0, 1.0);
        const EngineNote tn = engine_note(t.speed);
        // A slight detune per car, so that two cars at one speed do not sound as one.
        const double freq = tn.freq * (0.92 + 0.03 * i);
        mix_.set(v_.traffic[size_t(i)], {.freq = float(freq),
                                         .gain = float(gain),
                                         .noise = float(0.3 * gain),
                                         .noise_freq = float(freq * 3.0),
                                         .brightness = 0.4f,
                                         .pan = float(0.8 * pan)});
    }
}

GameSound& shared_game_sound() {
    static GameSound snd(AudioOut::get().mixer());
    return snd;
}

bool read_sound_muted(const std::string& path) {
    if (path.empty()) return false;
    ConfigFile cfg;
    if (!cfg.load(path).ok()) return false;  // missing: first run; damaged: warned
    return cfg.get_bool("sound", "muted", false);
}

int write_sound_muted(const std::string& path, bool muted) {
    ConfigFile cfg;
    cfg.set_bool("sound", "muted", muted);
    return cfg.save(path);
}

std::string sound_cfg_path() {
    if (user_data_dir().empty()) return "";
    return user_path("sound.cfg");
}

}  // namespace orv

// ---- the World's sound step ----------------------------------------------------------------

#include "game/world.h"

namespace orv {

namespace {

// Only a game with a device makes sound: harness, headless and silent runs never touch
// the mixer or sound.cfg. A World that starts listening takes the mute state from --mute,
// else from the player's last choice.
GameSound* world_sound() {
    if (!AudioOut::get().is_open()) return nullptr;
    GameSound& snd = shared_game_sound();
    snd.reset();
    snd.set_muted(app_options().mute || read_sound_muted(sound_cfg_path()));
    return &snd;
}

}  // namespace

void World::_sound_step(double dt, const DriveInput& in) {
    if (!_sound) _sound = world_sound();
    if (!_sound) return;
    SoundInputs s;
    s.dt = dt;
    s.has_car = car != nullptr;
    s.speed = car_speed;
    s.gas = in.gas;
    s.brake = in.brake;
    if (!_last_res.empty() && std::fabs(car_speed) > 1.5)
        s.slip = std::max(std::fabs(_last_res.alpha_f), std::fabs(_last_res.alpha_r));
    s.hit = _hit_this_frame;
    // _prev_v is the speed the move started with, so this is what the hit took.
    s.speed_lost = std::max(0.0, std::fabs(_prev_v) - std::fabs(car_speed));
    s.refuelling = _refuelling;
    s.fuel = fuel;
    s.fuel_max = FUEL_MAX;
    s.fade = fade;
    if (car) {
        s.x = car->position().x;
        s.z = car->position().z;
    }
    s.heading = car_heading;
    for (const TrafficCar& t : traffic) {
        if (s.traffic_count >= SoundInputs::MAX_TRAFFIC) break;
        if (t.node && !t.node->visible()) continue;
        TrafficSound& ts = s.traffic[size_t(s.traffic_count++)];
        ts.x = t.node ? t.node->position().x : 0.0;
        ts.z = t.node ? t.node->position().z : t.z;
        ts.speed = t.held.value_or(false) ? 0.0 : t.speed;
    }
    _sound->update(s);
}

void World::_sound_toggle_mute() {
    if (!_sound) _sound = world_sound();
    if (!_sound) return;  // silent anyway: nothing to mute, nothing to remember
    const bool m = !_sound->muted();
    _sound->set_muted(m);
    std::string path = sound_cfg_path();
    if (!path.empty()) write_sound_muted(path, m);
    log_err(m ? "sound muted (M to unmute)" : "sound on");
}

}  // namespace orv
