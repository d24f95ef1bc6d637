// A small mixer of procedural voices, rendered as interleaved stereo floats. Nothing is
// recorded: each voice is a harmonic tone plus band-passed noise, held (an engine, a squeal)
// or struck by trigger() and left to decay (a knock, a tick, a chime).
//
//   Mixer mix(48000);
//   int engine = mix.add_voice({.harmonics = 6, .noise_q = 1.5f});
//   mix.set(engine, {.freq = 40.0f, .gain = 0.3f, .noise = 0.1f, .noise_freq = 160.0f});
//   int knock = mix.add_voice({.harmonics = 2, .one_shot = true, .decay = 0.15f});
//   mix.trigger(knock, 0.8f);
//   mix.render(out, frames);          // audio thread, or a test rendering offline
//
// Threads: one game thread calls add_voice, set, trigger and the master controls; one audio
// thread (or the same thread, offline) calls render. They meet only in atomics: the game
// hands over target values, and render glides every value towards its target (time constant
// `smooth`), so a value that jumps between frames never clicks. render never allocates and
// never locks. The mix goes through the master gain and a peak limiter, so no sample ever
// leaves [-LIMIT, LIMIT] however many voices are loud at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace orv {

// How a voice is built; fixed when it is added. Zero-ish values mean the default.
struct VoiceShape {
    int harmonics = 1;        // partials 1..MAX_HARMONICS at k times the frequency
    float noise_q = 1.0f;     // sharpness of the noise band (band-pass Q)
    bool one_shot = false;    // sounds only after trigger(), with the envelope below
    float attack = 0.003f;    // s: rise of a struck voice (a few ms: no click)
    float decay = 0.2f;       // s: time constant of its exponential fall
    float pitch_drop = 0.0f;  // a struck voice starts at freq * (1 + pitch_drop) and falls
    float wobble_hz = 0.0f;   // rate of the frequency wobble set by VoiceParams::wobble
    float smooth = 0.02f;     // s: time constant of the glide towards new targets
};

// What the game sets each frame: the targets the voice glides to.
struct VoiceParams {
    float freq = 100.0f;         // Hz: the fundamental
    float gain = 0.0f;           // amplitude of the tone
    float noise = 0.0f;          // amplitude of the noise
    float noise_freq = 1000.0f;  // Hz: centre of the noise band
    float brightness = 0.5f;     // partial k weighs brightness^(k-1)
    float pan = 0.0f;            // -1 left, 0 centre, 1 right
    float wobble = 0.0f;         // depth of the frequency wobble, fraction of freq
};

class Mixer {
  public:
    static constexpr int MAX_VOICES = 32;
    static constexpr int MAX_HARMONICS = 8;
    static constexpr float LIMIT = 0.89f;  // about -1 dBFS: the mix never goes beyond this

    explicit Mixer(int sample_rate = 48000);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sample_rate() const { return rate_; }

    // Game thread. Returns the voice's number, or -1 when all MAX_VOICES are taken.
    int add_voice(const VoiceShape& shape);
    int voice_count() const { return count_.load(std::memory_order_acquire); }
    void set(int voice, const VoiceParams& p);  // targets; an unknown voice is ignored
    void trigger(int voice, float amp);         // strikes a one-shot voice with peak amp
    void set_master(float gain);                // 0..1, glides like every other value
    void set_muted(bool muted);                 // glides the output to silence and back
    bool muted() const { return muted_.load(std::memory_order_relaxed); }

    // Audio thread: fills frames * 2 interleaved floats (left, right).
    void render(float* out, int frames);

  private:
    struct Targets {
        std::atomic<float> freq{100.0f}, gain{0.0f}, noise{0.0f}, noise_freq{1000.0f},
            brightness{0.5f}, pan{0.0f}, wobble{0.0f};
        std::atomic<uint32_t> strikes{0};
        std::atomic<float> strike_amp{0.0f};
    };
    // Audio-thread state of one voice: current (glided) values, phases, filter memory.
    struct State {
        float freq = 100.0f, gain = 0.0f, noise = 0.0f, noise_freq = 1000.0f, brightness = 0.5f,
              pan = 0.0f, wobble = 0.0f;
        float phase = 0.0f;           // cycles, in [0, 1)
        float wobble_phase = 0.0f;    // cycles, in [0, 1)
        std::array<float, 4> band{};  // memory of the two noise filter stages
        float band_out = 0.0f;        // the first stage's last output
        uint32_t rng = 0;
        uint32_t strikes_seen = 0;
        float env = 0.0f;       // envelope of a one-shot voice
        float env_peak = 0.0f;  // where the current attack is heading
        float fall = 0.0f;      // 1 at the strike, falling to 0: drives pitch_drop
        bool attacking = false;
    };
    struct Voice {
        VoiceShape shape;
        Targets target;
        State now;
    };

    void render_voice(Voice& v, float* out, int frames);

    int rate_;
    std::array<Voice, MAX_VOICES> voices_{};
    std::atomic<int> count_{0};
    std::atomic<float> master_target_{1.0f};
    std::atomic<bool> muted_{false};
    float master_ = 1.0f;        // glided master gain, audio thread
    float limiter_gain_ = 1.0f;  // audio thread
};

}  // namespace orv
