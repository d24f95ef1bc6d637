// The street's sound as a listener hears it: GameSound drives a Mixer rendered offline, one
// update per 60 Hz frame. The engine's pitch follows the gearbox, an empty tank is silent,
// a hit knocks (louder with the speed it cost), the pump ticks and chimes, the squeal
// follows slip, traffic sits where it drives; and the mute file reads what it can.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "game/sound.h"

namespace orv {
namespace {

constexpr int RATE = 48000;
constexpr int PER_FRAME = RATE / 60;

struct Listener {
    Mixer mix{RATE};
    GameSound snd{mix};

    // Runs `seconds` of updates with `in`, returning the stereo samples rendered meanwhile.
    std::vector<float> run(SoundInputs in, double seconds) {
        in.dt = 1.0 / 60.0;
        std::vector<float> out;
        int frames = int(seconds * 60.0 + 0.5);
        for (int f = 0; f < frames; ++f) {
            snd.update(in);
            size_t at = out.size();
            out.resize(at + 2 * PER_FRAME);
            mix.render(out.data() + at, PER_FRAME);
        }
        return out;
    }
};

SoundInputs driving(double speed, double gas) {
    SoundInputs in;
    in.has_car = true;
    in.speed = speed;
    in.gas = gas;
    in.fuel = 30.0;
    in.heading = 3.14159265358979;
    return in;
}

// Power of one channel at `freq` (Goertzel).
double power_at(const std::vector<float>& s, int ch, double freq) {
    const double w = 2.0 * 3.14159265358979 * freq / RATE;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = size_t(ch); i < s.size(); i += 2) {
        double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest frequency between lo and hi, in 0.25 Hz steps.
double strongest(const std::vector<float>& s, double lo, double hi) {
    double best = lo, best_p = -1.0;
    for (double f = lo; f <= hi; f += 0.25) {
        double p = power_at(s, 0, f);
        if (p > best_p) {
            best_p = p;
            best = f;
        }
    }
    return best;
}

double rms(const std::vector<float>& s, int ch = -1) {
    double acc = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (ch >= 0 && int(i % 2) != ch) continue;
        acc += double(s[i]) * s[i];
        ++n;
    }
    return n ? std::sqrt(acc / double(n)) : 0.0;
}

std::vector<float> tail(const std::vector<float>& s, double seconds) {
    size_t n = std::min(s.size(), size_t(seconds * RATE) * 2);
    return std::vector<float>(s.end() - long(n), s.end());
}

TEST(EngineNote, RisesThroughEachGearAndDropsAtTheShift) {
    EXPECT_DOUBLE_EQ(engine_note(0.0).rpm, IDLE_RPM);
    EXPECT_EQ(engine_note(0.0).gear, 1);
    EXPECT_DOUBLE_EQ(engine_note(-3.0).rpm, engine_note(3.0).rpm);  // reverse runs in first
    double prev = engine_note(0.0).rpm;
    int gear = 1;
    for (double v = 0.05; v <= 18.0; v += 0.05) {
        EngineNote n = engine_note(v);
        ASSERT_GE(n.gear, gear);
        if (n.gear == gear)
            EXPECT_GE(n.rpm, prev) << v;
        else
            EXPECT_LT(n.rpm, prev) << "no drop at the shift into " << n.gear;
        EXPECT_LE(n.rpm, SHIFT_RPM);
        EXPECT_DOUBLE_EQ(n.freq, n.rpm / 30.0);
        gear = n.gear;
        prev = n.rpm;
    }
    EXPECT_EQ(gear, 4);
}

// Measured on the rendered sound: the strongest partial is the model's firing frequency,
// and it rises with speed within a gear and over the whole range in top gear.
TEST(GameSound, EngineFundamentalRisesWithSpeed) {
    const double speeds[] = {0.0, 2.0, 3.5, 9.0, 11.0, 14.0, 16.0, 18.0};
    double prev_f = 0.0;
    int prev_gear = 0;
    for (double v : speeds) {
        Listener l;
        auto s = tail(l.run(driving(v, 1.0), 1.5), 1.0);
        double f = strongest(s, 15.0, 400.0);
        EngineNote n = engine_note(v);
        EXPECT_NEAR(f, n.freq, 0.02 * n.freq + 0.5) << v << " m/s";
        if (n.gear == prev_gear) {
            EXPECT_GT(f, prev_f) << v << " m/s";
        }
        prev_f = f;
        prev_gear = n.gear;
    }
}

TEST(GameSound, LouderWithGas) {
    Listener idle, full;
    double quiet = rms(tail(idle.run(driving(5.0, 0.0), 1.0), 0.5));
    double loud = rms(tail(full.run(driving(5.0, 1.0), 1.0), 0.5));
    EXPECT_GT(loud, 1.8 * quiet);
}

TEST(GameSound, EmptyTankWithoutGasIsSilentAndAFullOneIdles) {
    Listener running, dead, no_car;
    SoundInputs in = driving(0.0, 0.0);
    double idle = rms(tail(running.run(in, 1.0), 0.5));
    in.fuel = 0.0;
    double empty = rms(tail(dead.run(in, 1.0), 0.5));
    in.fuel = 30.0;
    in.has_car = false;
    double none = rms(tail(no_car.run(in, 1.0), 0.5));
    EXPECT_GT(idle, 0.02);
    EXPECT_LT(empty, 1e-5);  // below -100 dB
    EXPECT_LT(none, 1e-5);
    // Gas on an empty tank does not bring it back either.
    in = driving(0.0, 1.0);
    in.fuel = 0.0;
    Listener pressing;
    EXPECT_LT(rms(tail(pressing.run(in, 1.0), 0.5)), 1e-5);
}

// With the engine stalled (empty tank) only the knock is left to hear: energy right after
// the hit, more for more speed lost, nothing for a touch too light, gone again soon.
TEST(GameSound, AKnockAfterEveryHitLouderWithTheSpeedLost) {
    const double lost[] = {0.5, 3.0, 8.0};
    double prev = 0.0;
    for (double l : lost) {
        Listener li;
        SoundInputs in = driving(0.0, 0.0);
        in.fuel = 0.0;
        li.run(in, 0.5);
        in.hit = true;
        in.speed_lost = l;
        auto after = li.run(in, 1.0 / 60.0);
        in.hit = false;
        auto rest = li.run(in, 0.15);
        after.insert(after.end(), rest.begin(), rest.end());
        double e = rms(after);
        EXPECT_EQ(li.snd.knocks(), 1) << l;
        EXPECT_GT(e, 0.01) << l;
        EXPECT_GT(e, 1.3 * prev) << l;
        prev = e;
        EXPECT_LT(rms(tail(li.run(in, 2.0), 0.2)), 1e-4) << "still ringing after " << l;
    }
    Listener light;
    SoundInputs in = driving(0.0, 0.0);
    in.fuel = 0.0;
    in.hit = true;
    in.speed_lost = 0.02;
    light.run(in, 0.5);
    EXPECT_EQ(light.snd.knocks(), 0);
}

TEST(GameSound, ACarPressedOnAWallKnocksSpacedOut) {
    Listener li;
    SoundInputs in = driving(0.0, 1.0);
    in.hit = true;
    in.speed_lost = 1.0;  // the same hit every update for a second
    li.run(in, 1.0);
    EXPECT_GE(li.snd.knocks(), 5);
    EXPECT_LE(li.snd.knocks(), int(1.0 / GameSound::KNOCK_GAP) + 1);
}

TEST(GameSound, ThePumpTicksWhileFillingAndChimesOnceWhenFull) {
    Listener li;
    SoundInputs in = driving(0.0, 0.0);
    in.refuelling = true;
    in.fuel = 50.0;
    li.run(in, 1.0);
    EXPECT_GE(li.snd.ticks(), 4);
    EXPECT_EQ(li.snd.chimes(), 0);
    in.fuel = in.fuel_max;
    auto chime = li.run(in, 0.5);
    int ticks = li.snd.ticks();
    li.run(in, 1.0);
    EXPECT_EQ(li.snd.chimes(), 1);
    EXPECT_EQ(li.snd.ticks(), ticks);  // full: no more ticks
    // Both notes of the chime, over the engine's idle.
    EXPECT_GT(power_at(chime, 0, 1318.5), 100.0 * power_at(chime, 0, 1200.0));
    EXPECT_GT(power_at(chime, 0, 1046.5), 100.0 * power_at(chime, 0, 1200.0));

    // A tank that was full before anyone listened does not chime.
    Listener full;
    full.run(in, 1.0);
    EXPECT_EQ(full.snd.chimes(), 0);
}

TEST(GameSound, SquealFollowsSlipAndHardBraking) {
    EXPECT_EQ(squeal_amount(1.0, 0.3, 1.0), 0.0);    // walking pace: no squeal
    EXPECT_EQ(squeal_amount(10.0, 0.02, 0.0), 0.0);  // a lane change is quiet
    EXPECT_GT(squeal_amount(10.0, 0.12, 0.0), squeal_amount(10.0, 0.08, 0.0));
    EXPECT_DOUBLE_EQ(squeal_amount(10.0, 0.3, 0.0), 1.0);
    EXPECT_GT(squeal_amount(10.0, 0.0, 1.0), 0.5);
    EXPECT_EQ(squeal_amount(10.0, 0.0, 0.2), 0.0);  // a light brake is quiet

    // Heard in the squeal's band, well above the engine.
    double prev = -1.0;
    for (double slip : {0.0, 0.05, 0.09}) {
        Listener li;
        SoundInputs in = driving(12.0, 0.0);
        in.slip = slip;
        auto s = tail(li.run(in, 1.0), 0.5);
        double band = 0.0;
        for (double f = 800.0; f <= 1500.0; f += 10.0) band += power_at(s, 0, f);
        EXPECT_GT(band, prev * 2.0) << slip;
        prev = band;
    }
}

TEST(GameSound, WhooshWhileTheVeilIsDark) {
    Listener clear, dark;
    SoundInputs in = driving(0.0, 0.0);
    in.fuel = 0.0;  // engine off: only the whoosh is left
    EXPECT_LT(rms(tail(clear.run(in, 0.5), 0.2)), 1e-5);
    in.fade = 1.0;
    EXPECT_GT(rms(tail(dark.run(in, 0.5), 0.2)), 0.05);
}

// Heading pi faces -z, so the right-hand side is +x; a car there is louder on the right,
// and the same car further off is quieter.
TEST(GameSound, TrafficIsPlacedByDistanceAndSide) {
    auto hear = [](double x, double z) {
        Listener li;
        SoundInputs in = driving(0.0, 0.0);
        in.fuel = 0.0;  // the hero car's engine off
        in.x = 0.0;
        in.z = 40.0;
        in.traffic_count = 1;
        in.traffic[0] = {x, z, 4.0};
        return tail(li.run(in, 1.0), 0.5);
    };
    auto right = hear(3.0, 40.0);
    auto left = hear(-3.0, 40.0);
    auto far = hear(3.0, 10.0);
    EXPECT_GT(rms(right, 1), 2.0 * rms(right, 0));
    EXPECT_GT(rms(left, 0), 2.0 * rms(left, 1));
    EXPECT_LT(rms(far), 0.2 * rms(right));
    EXPECT_GT(rms(far), 0.0);
}

TEST(SoundFile, KeepsTheMuteChoiceAndReadsBadFilesAsUnmuted) {
    const std::string path = user_path("sound.cfg");
    EXPECT_FALSE(read_sound_muted(path));  // none yet: a first run
    ASSERT_EQ(write_sound_muted(path, true), 0);
    EXPECT_TRUE(read_sound_muted(path));
    ASSERT_EQ(write_sound_muted(path, false), 0);
    EXPECT_FALSE(read_sound_muted(path));

    struct Case {
        const char* text;
        bool warns;
    } cases[] = {
        {"[sound]\nmuted = yes\n", true},  // not a boolean
        {"[sound]\nmuted = 1\n", true},    // an integer is no boolean
        {"[sound\nmuted = true\n", true},  // broken section
        {"\xff\xfe garbage", true},
        {"[other]\nmuted = true\n", false},  // no such key where it belongs
        {"", false},
    };
    for (const Case& c : cases) {
        {
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f << c.text;
        }
        int w = warning_count();
        EXPECT_FALSE(read_sound_muted(path)) << c.text;
        EXPECT_EQ(warning_count() > w, c.warns) << c.text;
    }
    EXPECT_FALSE(read_sound_muted(""));
}

}  // namespace
}  // namespace orv
