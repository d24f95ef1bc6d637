// Shaping and drawing a 60-character Arabic line: the first time (shaping, rasterising the
// glyphs into the atlas, building the quads) and again unchanged (the cached quads copied).
#include <benchmark/benchmark.h>

#include "engine/ui/layer.h"

namespace orv {
namespace {

// 60 code points: Arabic words with a number, a per-cent sign and a Latin word in brackets.
const std::string LINE = "بنبني: مباني المكتبة والشارع والعربيات 57% (MSAA) مسافة الظل";

void BM_ArabicLineFirstDraw(benchmark::State& state) {
    TextSystem& ts = TextSystem::get();
    for (auto _ : state) {
        state.PauseTiming();
        ts.clear_caches();
        TextBlock block;
        block.text = LINE;
        block.font_size = 22;
        block.outline_size = 3;
        DrawList out;
        state.ResumeTiming();
        block.draw(out, Vec2(10, 10), Rect{}, HAlign::Left, Vec4(1.0f));
        benchmark::DoNotOptimize(out.vertices.data());
    }
    state.counters["chars"] = double(utf8_to_u32(LINE).size());
}
BENCHMARK(BM_ArabicLineFirstDraw)->Unit(benchmark::kMicrosecond);

void BM_ArabicLineCachedDraw(benchmark::State& state) {
    TextBlock block;
    block.text = LINE;
    block.font_size = 22;
    block.outline_size = 3;
    DrawList out;
    block.draw(out, Vec2(10, 10), Rect{}, HAlign::Left, Vec4(1.0f));
    for (auto _ : state) {
        out.vertices.clear();
        block.draw(out, Vec2(10, 10), Rect{}, HAlign::Left, Vec4(1.0f));
        benchmark::DoNotOptimize(out.vertices.data());
    }
    state.counters["quads"] = double(out.quad_count());
}
BENCHMARK(BM_ArabicLineCachedDraw)->Unit(benchmark::kMicrosecond);

void BM_ArabicLineShapeOnly(benchmark::State& state) {
    TextSystem& ts = TextSystem::get();
    for (auto _ : state) {
        state.PauseTiming();
        ts.clear_caches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(&ts.layout(LINE, 22));
    }
}
BENCHMARK(BM_ArabicLineShapeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
