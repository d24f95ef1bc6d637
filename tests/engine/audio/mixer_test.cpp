// The mixer rendered offline, as a listener would hear it: parameter jumps that do not
// click, a mix that never clips whatever is asked of it, struck voices that ring and fall
// silent, and a full voice pool that refuses politely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/audio/mixer.h"

namespace orv {
namespace {

constexpr int RATE = 48000;

std::vector<float> render(Mixer& m, int frames) {
    std::vector<float> out(size_t(frames) * 2);
    m.render(out.data(), frames);
    return out;
}

// Largest step between neighbouring samples of one channel.
float max_step(const std::vector<float>& s, int ch) {
    float worst = 0.0f;
    for (size_t i = size_t(2 + ch); i < s.size(); i += 2)
        worst = std::max(worst, std::fabs(s[i] - s[i - 2]));
    return worst;
}

double rms(const std::vector<float>& s) {
    double acc = 0.0;
    for (float v : s) acc += double(v) * v;
    return s.empty() ? 0.0 : std::sqrt(acc / double(s.size()));
}

// A value that jumps between two frames must not make the output jump: during the change
// no step between samples is larger than the steady sound before or after it has anyway
// (plus 10 %). Without the glide a jump of the gain from 0 to 0.5 on a 110 Hz tone steps by
// up to 0.4 in one sample; the steady tone's own steps are below 0.01.
TEST(Mixer, ParameterJumpsGlideInsteadOfClicking) {
    struct Case {
        const char* what;
        VoiceParams from, to;
        float abs_bound;  // for tones: below 0.02 of full scale; noise steps by nature
    } cases[] = {
        {"gain 0 to 0.5", {.freq = 110.0f, .gain = 0.0f}, {.freq = 110.0f, .gain = 0.5f}, 0.02f},
        {"gain 0.5 to 0", {.freq = 110.0f, .gain = 0.5f}, {.freq = 110.0f, .gain = 0.0f}, 0.02f},
        {"freq 60 to 240", {.freq = 60.0f, .gain = 0.5f}, {.freq = 240.0f, .gain = 0.5f}, 0.02f},
        {"pan left to right",
         {.freq = 110.0f, .gain = 0.5f, .pan = -1.0f},
         {.freq = 110.0f, .gain = 0.5f, .pan = 1.0f},
         0.02f},
        {"brightness 0 to 1",
         {.freq = 80.0f, .gain = 0.5f, .brightness = 0.0f},
         {.freq = 80.0f, .gain = 0.5f, .brightness = 1.0f},
         0.02f},
        {"noise 0 to 0.3",
         {.freq = 110.0f, .gain = 0.0f, .noise = 0.0f, .noise_freq = 200.0f},
         {.freq = 110.0f, .gain = 0.0f, .noise = 0.3f, .noise_freq = 200.0f},
         1.0f},
    };
    for (const Case& c : cases) {
        Mixer m(RATE);
        int v = m.add_voice({.harmonics = 4});
        m.set(v, c.from);
        render(m, RATE);                    // settle
        auto before = render(m, RATE / 5);  // steady at the old values
        m.set(v, c.to);
        auto during = render(m, RATE / 5);
        render(m, RATE);
        auto after = render(m, RATE / 5);  // steady at the new values
        for (int ch = 0; ch < 2; ++ch) {
            float bound = std::max(max_step(before, ch), max_step(after, ch)) * 1.1f + 1e-4f;
            EXPECT_LE(max_step(during, ch), bound) << c.what << " channel " << ch;
            EXPECT_LT(max_step(during, ch), c.abs_bound) << c.what;
        }
    }
}

TEST(Mixer, MutingFadesOutAndBackWithoutAStep) {
    Mixer m(RATE);
    int v = m.add_voice({.harmonics = 2});
    m.set(v, {.freq = 150.0f, .gain = 0.6f});
    auto steady = render(m, RATE / 2);
    m.set_muted(true);
    auto fading = render(m, RATE / 5);
    auto silent = render(m, RATE / 5);
    m.set_muted(false);
    auto back = render(m, RATE / 5);
    EXPECT_LE(max_step(fading, 0), max_step(steady, 0) * 1.1f + 1e-4f);
    EXPECT_LE(max_step(back, 0), max_step(steady, 0) * 1.1f + 1e-4f);
    EXPECT_LT(rms(silent), 1e-3 * rms(steady));
    EXPECT_GT(rms(back), 0.5 * rms(steady));
}

// Every voice at its loudest, struck over and over, with the master at full: the limiter
// holds every sample at or below LIMIT, and values that are not numbers never reach the
// output.
TEST(Mixer, NeverClipsHoweverLoudTheVoices) {
    Mixer m(RATE);
    for (int i = 0; i < Mixer::MAX_VOICES; ++i) {
        bool strike = i % 3 == 0;
        int v = m.add_voice({.harmonics = 1 + i % 8, .one_shot = strike, .decay = 0.05f});
        ASSERT_EQ(v, i);
        m.set(v, {.freq = 40.0f + 97.0f * float(i),
                  .gain = 4.0f,
                  .noise = 4.0f,
                  .noise_freq = 100.0f + 300.0f * float(i),
                  .brightness = 1.0f});
    }
    m.set_master(1.0f);
    float peak = 0.0f;
    for (int block = 0; block < 200; ++block) {
        for (int i = 0; i < Mixer::MAX_VOICES; i += 3) m.trigger(i, 4.0f);
        if (block == 100) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            m.set(1, {.freq = nan, .gain = std::numeric_limits<float>::infinity(), .noise = nan});
        }
        auto out = render(m, 480);
        for (float s : out) {
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::fabs(s));
        }
    }
    EXPECT_LE(peak, Mixer::LIMIT);
    EXPECT_GT(peak, 0.5f * Mixer::LIMIT);  // loud indeed: the limiter held it, not silence
}

TEST(Mixer, StruckVoiceRingsAfterTheStrikeAndFallsSilent) {
    Mixer m(RATE);
    int v = m.add_voice({.harmonics = 2, .one_shot = true, .decay = 0.05f, .pitch_drop = 0.5f});
    m.set(v, {.freq = 80.0f, .gain = 1.0f});
    EXPECT_LT(rms(render(m, RATE / 10)), 1e-7);  // nothing before the strike
    m.trigger(v, 0.8f);
    auto ring = render(m, RATE / 10);
    EXPECT_GT(rms(ring), 0.05);
    EXPECT_LE(max_step(ring, 0), 0.02f);  // a few ms of attack: a thump, not a click
    render(m, RATE);                      // 20 decay times later
    EXPECT_LT(rms(render(m, RATE / 10)), 1e-6);
}

TEST(Mixer, FullPoolRefusesAndUnknownVoicesAreIgnored) {
    Mixer m(RATE);
    for (int i = 0; i < Mixer::MAX_VOICES; ++i) ASSERT_EQ(m.add_voice({}), i);
    EXPECT_EQ(m.add_voice({}), -1);
    m.set(-1, {.gain = 1.0f});
    m.set(Mixer::MAX_VOICES, {.gain = 1.0f});
    m.trigger(-1, 1.0f);
    EXPECT_LT(rms(render(m, 4800)), 1e-7);
}

}  // namespace
}  // namespace orv
