// The mixer's cost per second of audio, which must stay under 1 % of one core. Each
// iteration renders one second at 48 kHz in the device's 1024-frame buffers; the counter
// core_pct is the share of one core that playing it in real time takes.
//   game_mix:   the street while driving: engine at full gas, a squeal, three traffic cars,
//               the wrap's whoosh, a knock and pump ticks struck every few frames
//   all_voices: the worst case, every one of the 32 voices sounding with 8 partials and noise
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/audio/audio_out.h"
#include "engine/audio/mixer.h"
#include "game/sound.h"

namespace {

using orv::Mixer;

constexpr int RATE = orv::AudioOut::SAMPLE_RATE;
constexpr int BUF = orv::AudioOut::BUFFER_FRAMES;

template <class Update>
void render_seconds(benchmark::State& state, Mixer& mix, Update update) {
    std::vector<float> buf(size_t(BUF) * 2);
    double spent = 0.0;
    int frame = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int done = 0; done < RATE; done += BUF) {
            update(frame++);
            mix.render(buf.data(), BUF);
            benchmark::DoNotOptimize(buf.data());
        }
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // One iteration is (RATE / BUF rounded up) * BUF frames, a little over a second.
    double audio_s = double(state.iterations()) * double((RATE + BUF - 1) / BUF * BUF) / RATE;
    state.counters["core_pct"] = 100.0 * spent / audio_s;
}

void game_mix(benchmark::State& state) {
    Mixer mix(RATE);
    orv::GameSound snd(mix);
    orv::SoundInputs in;
    in.has_car = true;
    in.fuel = 30.0;
    in.gas = 1.0;
    in.slip = 0.15;
    in.fade = 0.5;
    in.x = 0.0;
    in.z = 40.0;
    in.traffic_count = 3;
    in.traffic[0] = {3.0, 30.0, 4.0};
    in.traffic[1] = {-3.0, 60.0, 5.0};
    in.traffic[2] = {3.0, -20.0, 3.5};
    render_seconds(state, mix, [&](int frame) {
        in.dt = double(BUF) / RATE;
        in.speed = 5.0 + 0.01 * (frame % 1000);
        in.hit = frame % 20 == 0;
        in.speed_lost = 3.0;
        in.refuelling = true;
        in.fuel = 30.0 + 0.001 * frame;
        snd.update(in);
    });
}
BENCHMARK(game_mix)->Unit(benchmark::kMillisecond);

void all_voices(benchmark::State& state) {
    Mixer mix(RATE);
    for (int i = 0; i < Mixer::MAX_VOICES; ++i) {
        int v = mix.add_voice({.harmonics = Mixer::MAX_HARMONICS, .wobble_hz = 5.0f});
        mix.set(v, {.freq = 30.0f + 7.0f * float(i),
                    .gain = 0.1f,
                    .noise = 0.05f,
                    .noise_freq = 200.0f + 50.0f * float(i),
                    .brightness = 0.9f,
                    .pan = -1.0f + float(i) / 16.0f,
                    .wobble = 0.02f});
    }
    render_seconds(state, mix, [](int) {});
}
BENCHMARK(all_voices)->Unit(benchmark::kMillisecond);

}  // namespace
