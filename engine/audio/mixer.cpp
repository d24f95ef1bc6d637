#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr int BLOCK = 32;               // samples between noise-filter coefficient updates
constexpr float MASTER_SMOOTH = 0.03f;  // s: mute and master changes fade, never click
constexpr float LIMIT_RELEASE = 0.15f;  // s: the limiter lets go this slowly
constexpr float SILENT = 3e-5f;         // -90 dB: below this a voice is not worth computing

// sin(2 pi x) for x in cycles; a polynomial is much cheaper than the library's sin and its
// error (< 1e-5) is far below anything audible.
// x >= 0 (phases here only grow), so truncation is floor and the whole loop vectorises.
inline float sin_cycles(float x) {
    const float t = x - float(int(x + 0.5f));  // [-0.5, 0.5)
    // Folded onto [0, 1/4] without a branch: sin(2 pi t) = sin(2 pi (1/2 - t)).
    const float m = std::fabs(t);
    const float a = float(TWO_PI) * std::min(m, 0.5f - m);  // [0, pi/2]
    const float a2 = a * a;
    const float v =
        a * (1.0f + a2 * (-1.0f / 6.0f +
                          a2 * (1.0f / 120.0f + a2 * (-1.0f / 5040.0f + a2 * (1.0f / 362880.0f)))));
    return std::copysign(v, t);
}

inline float glide_coeff(float tau, int rate) {
    if (!(tau > 0.0f)) return 1.0f;
    return 1.0f - std::exp(-1.0f / (tau * float(rate)));
}

inline float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

inline uint32_t xorshift(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

}  // namespace

Mixer::Mixer(int sample_rate) : rate_(std::max(8000, sample_rate)) {}

int Mixer::add_voice(const VoiceShape& shape) {
    int n = count_.load(std::memory_order_relaxed);
    if (n >= MAX_VOICES) return -1;
    Voice& v = voices_[size_t(n)];
    v.shape = shape;
    v.shape.harmonics = std::clamp(shape.harmonics, 1, MAX_HARMONICS);
    v.shape.noise_q = std::clamp(finite_or(shape.noise_q, 1.0f), 0.3f, 30.0f);
    v.now = State{};
    v.now.rng = 0x9e3779b9u * uint32_t(n + 1);
    // Published last: the audio thread sees a voice only once all of it is written.
    count_.store(n + 1, std::memory_order_release);
    return n;
}

void Mixer::set(int voice, const VoiceParams& p) {
    if (voice < 0 || voice >= voice_count()) return;
    Targets& t = voices_[size_t(voice)].target;
    const float nyquist = 0.45f * float(rate_);
    t.freq.store(std::clamp(finite_or(p.freq, 100.0f), 1.0f, nyquist), std::memory_order_relaxed);
    t.gain.store(std::clamp(finite_or(p.gain, 0.0f), 0.0f, 4.0f), std::memory_order_relaxed);
    t.noise.store(std::clamp(finite_or(p.noise, 0.0f), 0.0f, 4.0f), std::memory_order_relaxed);
    t.noise_freq.store(std::clamp(finite_or(p.noise_freq, 1000.0f), 20.0f, nyquist),
                       std::memory_order_relaxed);
    t.brightness.store(std::clamp(finite_or(p.brightness, 0.5f), 0.0f, 1.0f),
                       std::memory_order_relaxed);
    t.pan.store(std::clamp(finite_or(p.pan, 0.0f), -1.0f, 1.0f), std::memory_order_relaxed);
    t.wobble.store(std::clamp(finite_or(p.wobble, 0.0f), 0.0f, 0.5f), std::memory_order_relaxed);
}

void Mixer::trigger(int voice, float amp) {
    if (voice < 0 || voice >= voice_count()) return;
    Targets& t = voices_[size_t(voice)].target;
    t.strike_amp.store(std::clamp(finite_or(amp, 0.0f), 0.0f, 4.0f), std::memory_order_relaxed);
    t.strikes.fetch_add(1, std::memory_order_release);
}

void Mixer::set_master(float gain) {
    master_target_.store(std::clamp(finite_or(gain, 1.0f), 0.0f, 1.0f), std::memory_order_relaxed);
}

void Mixer::set_muted(bool muted) {
    muted_.store(muted, std::memory_order_relaxed);
}

void Mixer::render_voice(Voice& v, float* out, int frames) {
    const VoiceShape& sh = v.shape;
    State& s = v.now;
    Targets& t = v.target;

    uint32_t strikes = t.strikes.load(std::memory_order_acquire);
    if (sh.one_shot && strikes != s.strikes_seen) {
        s.strikes_seen = strikes;
        s.env_peak = std::max(t.strike_amp.load(std::memory_order_relaxed), s.env);
        s.attacking = true;
        s.fall = 1.0f;
    }
    const float tgt_freq = t.freq.load(std::memory_order_relaxed);
    const float tgt_gain = t.gain.load(std::memory_order_relaxed);
    const float tgt_noise = t.noise.load(std::memory_order_relaxed);
    const float tgt_nfreq = t.noise_freq.load(std::memory_order_relaxed);
    const float tgt_bright = t.brightness.load(std::memory_order_relaxed);
    const float tgt_pan = t.pan.load(std::memory_order_relaxed);
    const float tgt_wobble = t.wobble.load(std::memory_order_relaxed);

    // A voice that is silent and stays silent costs nothing; its values jump to their
    // targets, which nobody can hear.
    bool quiet_now = sh.one_shot ? (s.env < SILENT && !s.attacking)
                                 : (s.gain < SILENT && s.noise < SILENT && tgt_gain < SILENT &&
                                    tgt_noise < SILENT);
    if (quiet_now) {
        s.freq = tgt_freq;
        s.gain = tgt_gain;
        s.noise = tgt_noise;
        s.noise_freq = tgt_nfreq;
        s.brightness = tgt_bright;
        s.pan = tgt_pan;
        s.wobble = tgt_wobble;
        s.env = 0.0f;
        return;
    }

    // Loudness and timbre glide sample by sample (a step in those is what a click is); pitch,
    // pan and the noise band glide per block, where the step is far too small to hear and the
    // phase stays continuous anyway. Per sample the glide is x + (x0 - x) (1 - k)^(i+1).
    const float k = glide_coeff(sh.smooth, rate_);
    float rest[BLOCK];
    {
        float r = 1.0f;
        for (int i = 0; i < BLOCK; ++i) rest[i] = (r *= 1.0f - k);
    }
    const float inv_rate = 1.0f / float(rate_);
    const float nyquist = 0.45f * float(rate_);
    const float decay_mul = std::exp(-inv_rate / std::max(sh.decay, 0.001f));
    const float attack_step = inv_rate / std::max(sh.attack, 0.0005f);
    const float kq = 1.0f / sh.noise_q;

    float gain[BLOCK], bright[BLOCK], noise[BLOCK], env[BLOCK], y[BLOCK];
    float cur[BLOCK], prev[BLOCK], c2[BLOCK], wk[BLOCK], wsum[BLOCK];
    for (int i0 = 0; i0 < frames; i0 += BLOCK) {
        const int n = std::min(BLOCK, frames - i0);
        const float kb = 1.0f - rest[n - 1];
        const float pan0 = s.pan;
        s.freq += (tgt_freq - s.freq) * kb;
        s.noise_freq += (tgt_nfreq - s.noise_freq) * kb;
        s.pan += (tgt_pan - s.pan) * kb;
        s.wobble += (tgt_wobble - s.wobble) * kb;

        const float g0 = s.gain, b0 = s.brightness, n0 = s.noise;
        for (int i = 0; i < n; ++i) {
            gain[i] = tgt_gain + (g0 - tgt_gain) * rest[i];
            bright[i] = tgt_bright + (b0 - tgt_bright) * rest[i];
            noise[i] = tgt_noise + (n0 - tgt_noise) * rest[i];
        }
        s.gain = gain[n - 1];
        s.brightness = bright[n - 1];
        s.noise = noise[n - 1];

        if (sh.one_shot) {
            for (int i = 0; i < n; ++i) {
                if (s.attacking) {
                    s.env += s.env_peak * attack_step;
                    if (s.env >= s.env_peak) {
                        s.env = s.env_peak;
                        s.attacking = false;
                    }
                } else {
                    s.env *= decay_mul;
                }
                env[i] = s.env;
            }
        } else {
            for (int i = 0; i < n; ++i) env[i] = 1.0f;
        }

        float f = s.freq * (1.0f + sh.pitch_drop * s.fall);
        if (sh.wobble_hz > 0.0f) {
            f *= 1.0f + s.wobble * sin_cycles(s.wobble_phase);
            s.wobble_phase += sh.wobble_hz * inv_rate * float(n);
            s.wobble_phase -= float(int(s.wobble_phase));
        }
        f = std::min(f, nyquist);
        const float inc = f * inv_rate;

        for (int i = 0; i < n; ++i) y[i] = 0.0f;
        if (std::max(g0, s.gain) > SILENT) {
            // Partials by the Chebyshev recurrence sin((k+1)x) = 2 cos x sin kx - sin((k-1)x):
            // one sine and one cosine per sample however many partials there are, and each
            // step runs across the whole block at once.
            const int nh = std::max(1, std::min(sh.harmonics, int(nyquist / f)));
            const float ph = s.phase;
            for (int i = 0; i < n; ++i) {
                const float p = ph + inc * float(i + 1);
                cur[i] = sin_cycles(p);
                c2[i] = 2.0f * sin_cycles(p + 0.25f);
                prev[i] = 0.0f;
                wk[i] = 1.0f;
                wsum[i] = 0.0f;
            }
            for (int h = 0; h < nh; ++h) {
                for (int i = 0; i < n; ++i) {
                    y[i] += wk[i] * cur[i];
                    wsum[i] += wk[i];
                    const float next = c2[i] * cur[i] - prev[i];
                    prev[i] = cur[i];
                    cur[i] = next;
                    wk[i] *= bright[i];
                }
            }
            for (int i = 0; i < n; ++i) y[i] *= gain[i] / wsum[i];
        }
        s.phase += inc * float(n);
        s.phase -= float(int(s.phase));

        if (std::max(n0, s.noise) > SILENT) {
            // Two band-pass stages (trapezoidal state-variable filters) in a row, retuned
            // once per block: steep enough that a low rumble carries no hiss.
            const float fc = std::min(s.noise_freq, nyquist);
            const float g = std::tan(float(TWO_PI * 0.5) * fc * inv_rate);
            const float a1 = 1.0f / (1.0f + g * (g + kq));
            const float a2 = g * a1;
            const float a3 = g * a2;
            // Band-limited noise is far quieter than white noise; scale it back so that
            // `noise` means about the same loudness wherever the band sits.
            const float norm =
                kq * kq * std::min(1.6f * std::sqrt(0.5f * float(rate_) * sh.noise_q / fc), 60.0f);
            // The second stage takes the first one's output of the sample before, so the
            // two run side by side instead of one after the other (a delay of one sample).
            float m0 = s.band[0], m1 = s.band[1], m2 = s.band[2], m3 = s.band[3];
            float last = s.band_out;
            for (int i = 0; i < n; ++i) {
                const float x = float(int32_t(xorshift(s.rng))) * (1.0f / 2147483648.0f);
                const float w3 = last - m3;
                const float u1 = a1 * m2 + a2 * w3;
                const float u2 = m3 + a2 * m2 + a3 * w3;
                m2 = 2.0f * u1 - m2;
                m3 = 2.0f * u2 - m3;
                const float v3 = x - m1;
                const float v1 = a1 * m0 + a2 * v3;
                const float v2 = m1 + a2 * m0 + a3 * v3;
                m0 = 2.0f * v1 - m0;
                m1 = 2.0f * v2 - m1;
                last = v1;
                y[i] += norm * u1 * noise[i];
            }
            s.band = {m0, m1, m2, m3};
            s.band_out = last;
        }

        // Equal-power pan, its gains moving in a straight line across the block.
        const float pl0 = std::sqrt(0.5f * (1.0f - pan0)), pr0 = std::sqrt(0.5f * (1.0f + pan0));
        const float pl1 = std::sqrt(0.5f * (1.0f - s.pan)), pr1 = std::sqrt(0.5f * (1.0f + s.pan));
        const float dpl = (pl1 - pl0) / float(n), dpr = (pr1 - pr0) / float(n);
        float* o = out + 2 * i0;
        for (int i = 0; i < n; ++i) {
            const float e = y[i] * env[i];
            o[2 * i] += e * (pl0 + dpl * float(i + 1));
            o[2 * i + 1] += e * (pr0 + dpr * float(i + 1));
        }
        if (sh.one_shot) s.fall *= std::pow(decay_mul, float(n));
    }
    if (sh.one_shot && !s.attacking && s.env < SILENT) s.env = 0.0f;
}

void Mixer::render(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::fill(out, out + 2 * size_t(frames), 0.0f);
    const int n = voice_count();
    for (int v = 0; v < n; ++v) render_voice(voices_[size_t(v)], out, frames);

    const float master_tgt = muted_.load(std::memory_order_relaxed)
                                 ? 0.0f
                                 : master_target_.load(std::memory_order_relaxed);
    const float km = glide_coeff(MASTER_SMOOTH, rate_);
    const float kr = glide_coeff(LIMIT_RELEASE, rate_);
    for (int i = 0; i < frames; ++i) {
        master_ += (master_tgt - master_) * km;
        float l = out[2 * i] * master_;
        float r = out[2 * i + 1] * master_;
        if (!std::isfinite(l) || !std::isfinite(r)) l = r = 0.0f;
        // Peak limiter: the gain drops at once to hold a peak at LIMIT and recovers slowly,
        // so a pile-up of loud voices gets quieter instead of clipping.
        const float peak = std::max(std::fabs(l), std::fabs(r));
        float gl = limiter_gain_ + (1.0f - limiter_gain_) * kr;
        if (peak * gl > LIMIT) gl = LIMIT / peak;
        limiter_gain_ = gl;
        out[2 * i] = std::clamp(l * gl, -LIMIT, LIMIT);
        out[2 * i + 1] = std::clamp(r * gl, -LIMIT, LIMIT);
    }
}

}  // namespace orv
