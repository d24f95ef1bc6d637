// The street's sound, made in code from the World's state each frame: the hero car's engine
// (a gear-and-rpm model of its speed), tyre squeal, knocks, the fuel station's tick and
// chime, the whoosh of the wrap, and the traffic's engines. GameSound only sets targets on
// an engine Mixer; whether a device plays them is the engine's business (AudioOut).
//
//   GameSound snd(mixer);           // claims its voices
//   snd.update(inputs);             // once per World update, from the World's fields
//
// The World's glue (World::_sound_step, the M key) is at the end of sound.cpp; the mute
// choice is kept in sound.cfg in the per-user folder, apart from the settings.
#pragma once

#include <array>
#include <string>

#include "engine/audio/mixer.h"

namespace orv {

// The gearbox the engine note follows: the speed at which each gear reaches SHIFT_RPM.
constexpr std::array<double, 4> GEAR_TOP{4.5, 8.5, 13.0, 19.0};  // m/s
constexpr double IDLE_RPM = 850.0;
constexpr double SHIFT_RPM = 5600.0;

struct EngineNote {
    int gear = 1;  // 1..4; reverse runs in first
    double rpm = IDLE_RPM;
    double freq = 0.0;  // Hz: firing frequency of a four-cylinder four-stroke, rpm / 30
};
// The engine's note at a road speed (m/s, either sign): rises through each gear, drops at
// each shift, never below idle.
EngineNote engine_note(double speed);

// What one traffic car contributes: where it is and how fast it goes.
struct TrafficSound {
    double x = 0.0, z = 0.0;
    double speed = 0.0;  // m/s, 0 while held behind the hero car
};

// The World's state that the sound follows, taken once per update.
struct SoundInputs {
    double dt = 0.0;
    bool has_car = false;           // without the hero car there is nothing to hear
    double speed = 0.0;             // car_speed
    double gas = 0.0, brake = 0.0;  // this update's merged input, 0..1
    double slip = 0.0;              // largest tyre slip angle of the last model step, radians
    bool hit = false;               // the move was blocked this update
    double speed_lost = 0.0;        // m/s lost at that hit
    bool refuelling = false;
    double fuel = 0.0;
    double fuel_max = 55.0;
    double fade = 0.0;        // the veil's opacity
    double x = 0.0, z = 0.0;  // the hero car: where the listener is
    double heading = 0.0;     // car_heading: which way is right
    static constexpr int MAX_TRAFFIC = 8;
    std::array<TrafficSound, MAX_TRAFFIC> traffic{};
    int traffic_count = 0;
};

// The loudness of the squeal, 0..1: lateral slip above 0.035 rad (full at 0.1), or
// hard braking, either only above walking pace.
double squeal_amount(double speed, double slip, double brake);
// Peak of the knock for a hit that cost `speed_lost` m/s; 0 for a touch too light to hear.
double knock_amount(double speed_lost);

class GameSound {
  public:
    static constexpr double TICK_EVERY = 0.22;  // s between the pump's ticks
    static constexpr double CHIME_GAP = 0.18;   // s between the chime's two notes
    static constexpr double KNOCK_GAP = 0.12;   // s: a car pressed on a wall does not buzz

    explicit GameSound(Mixer& mix);
    void update(const SoundInputs& in);
    void reset();  // a new World: forget the last update's state, keep the voices
    void set_muted(bool m) { mix_.set_muted(m); }
    bool muted() const { return mix_.muted(); }

    // Voice numbers on the mixer, for tests that listen to one part.
    struct Voices {
        int engine = -1, squeal = -1, knock = -1, tick = -1, whoosh = -1;
        std::array<int, 2> chime{-1, -1};
        std::array<int, SoundInputs::MAX_TRAFFIC> traffic{};
    };
    const Voices& voices() const { return v_; }
    int knocks() const { return knocks_; }  // knocks struck so far
    int ticks() const { return ticks_; }
    int chimes() const { return chimes_; }

  private:
    Mixer& mix_;
    Voices v_;
    bool first_ = true;
    double prev_fuel_ = 0.0;
    double tick_t_ = 0.0;
    double chime_t_ = -1.0;  // counts down to the chime's second note
    double knock_t_ = 1e9;   // since the last knock
    double last_knock_ = 0.0;
    int knocks_ = 0, ticks_ = 0, chimes_ = 0;
};

// The process's GameSound on AudioOut's mixer, created on first use.
GameSound& shared_game_sound();

// The mute choice in `path` ([sound] muted = true/false); false when the file is missing,
// damaged (with a warning) or holds no such key.
bool read_sound_muted(const std::string& path);
// Writes it atomically; 0 or the errno of the failing step.
int write_sound_muted(const std::string& path, bool muted);
std::string sound_cfg_path();  // sound.cfg in the per-user folder; "" without one

}  // namespace orv
