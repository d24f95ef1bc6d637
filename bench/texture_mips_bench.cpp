// Building a texture's mip chain on the CPU, as the loader does for every image it decodes:
// a 1024 x 1024 colour map (sRGB, averaged in linear light) and a grey data map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/material/texture.h"

namespace orv {
namespace {

std::vector<uint8_t> noise(size_t n) {
    std::vector<uint8_t> px(n);
    uint32_t s = 7;
    for (uint8_t& b : px) {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return px;
}

void BM_MipChain(benchmark::State& state) {
    const int side = 1024, channels = int(state.range(0));
    const bool srgb = state.range(1) != 0;
    const std::vector<uint8_t> px = noise(size_t(side) * side * size_t(channels));
    for (auto _ : state) {
        auto t = Texture::create(side, side, channels, px, srgb, true);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_MipChain)
    ->Args({3, 1})
    ->Args({1, 0})
    ->ArgNames({"channels", "srgb"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
