/*
 * Checks overlay hooks, frame statistics, image handling and the null renderer's read-back by
 * exact strings, counts and bytes. Renderer tests call init before drawing or reading back. Frame
 * counts build up between begin_frame and end_frame and show in the statistics only once the frame
 * has ended. Images are RGBA bytes, row after row, and the PNG writer is checked by decoding its
 * output with stb_image.
 */
#include <gtest/gtest.h>
#include <stb_image.h>

#include "engine/core/log.h"
#include "engine/render/null_renderer.h"

namespace orv {
namespace {

TEST(Overlays, DrawInOrderThenInsertionOrderAndMayRemoveThemselves) {
    NullRenderer r;
    r.init({10, 10});
    SceneTree tree;
    std::string trace;
    int self_id = 0;
    r.add_overlay_hook(20, [&](OverlayFrame&) { trace += "hud "; });
    r.add_overlay_hook(1, [&](OverlayFrame&) { trace += "boot "; });
    // Captured by reference, because the id is known only once add_overlay_hook has returned.
    self_id = r.add_overlay_hook(10, [&](OverlayFrame&) {
        trace += "veil ";
        r.remove_overlay_hook(self_id);  // removing during the draw must not break the walk
    });
    r.add_overlay_hook(1, [&](OverlayFrame& f) {
        trace += "touch ";
        f.counters.add_draw(8, 4);
    });
    r.draw(tree);
    EXPECT_EQ(trace, "boot touch veil hud ");
    trace.clear();
    r.draw(tree);
    EXPECT_EQ(trace, "boot touch hud ");
    EXPECT_FALSE(r.remove_overlay_hook(self_id));

    RenderStats s;
    r.stats(s);
    EXPECT_EQ(s.draw_calls, 1);
    // Two frames drew 4 objects each, yet 4 is reported: draws cover the last frame, while
    // frames_drawn adds up.
    EXPECT_EQ(s.objects, 4);
    EXPECT_EQ(s.primitives, 8);
    EXPECT_EQ(s.frames_drawn, 2);
}

TEST(FrameCounters, ReportTheLastFinishedFrameAndFramesPerSecond) {
    FrameCounters c;
    RenderStats s;
    c.begin_frame();
    c.add_draw(100);
    c.add_draw(50, 3);
    c.end_frame(10.0);
    c.begin_frame();
    c.add_draw(1);  // a frame in progress does not show
    c.fill(s);
    EXPECT_EQ(s.draw_calls, 2);
    // One object by default for the first draw, plus 3.
    EXPECT_EQ(s.objects, 4);
    EXPECT_EQ(s.primitives, 150);
    EXPECT_EQ(s.fps, 0.0);  // no full second measured yet
    c.end_frame(10.5);
    // The last frame ends at 10.5 + 30 / 60 = 11.0, one second after the first ended.
    for (int i = 1; i <= 30; ++i) {
        c.begin_frame();
        c.end_frame(10.5 + i / 60.0);
    }
    c.fill(s);
    EXPECT_EQ(s.frames_drawn, 32);
    EXPECT_NEAR(s.fps, 31.0 / 1.0, 1e-9);  // 31 frames after the first in exactly 1 s
}

TEST(Image, FlipRowsOddAndEvenHeights) {
    for (int h : {1, 2, 3}) {
        Image img;
        img.resize(2, h);
        // Marks the first byte of each row, 2 pixels of 4 bytes apart. For h = 3 the marks 1, 2, 3
        // become 3, 2, 1.
        for (int y = 0; y < h; ++y) img.rgba[size_t(y) * 8] = uint8_t(y + 1);
        img.flip_rows();
        for (int y = 0; y < h; ++y) EXPECT_EQ(img.rgba[size_t(y) * 8], h - y) << "h=" << h;
    }
}

TEST(Image, PngRoundTrip) {
    Image img;
    img.resize(3, 2);
    // The largest value is 23 * 9 = 207, so nothing wraps and every byte is distinct.
    for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = uint8_t(i * 9);
    std::vector<uint8_t> png = encode_png(img);
    ASSERT_GT(png.size(), 8u);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_TRUE(std::equal(img.rgba.begin(), img.rgba.end(), px));
    stbi_image_free(px);
}

TEST(Image, InvalidImagesAndPathsFailWithAWarning) {
    Image empty;
    EXPECT_TRUE(encode_png(empty).empty());
    // Taken after encode_png, so only the two failed writes count.
    int before = warning_count();
    EXPECT_FALSE(write_png("/tmp/orv_never.png", empty));
    Image img;
    img.resize(1, 1);
    // The image is valid here, so the path alone makes it fail.
    EXPECT_FALSE(write_png("/nonexistent-dir/x.png", img));
    EXPECT_EQ(warning_count(), before + 2);
}

TEST(NullRenderer, ReadsBackOpaqueBlackAtTheViewSizeAfterResize) {
    NullRenderer r;
    ASSERT_TRUE(r.init({4, 3}));
    r.resize({5, 2});
    Image img;
    ASSERT_TRUE(r.read_pixels(img));
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.height, 2);
    for (size_t i = 0; i < img.rgba.size(); ++i) EXPECT_EQ(img.rgba[i], i % 4 == 3 ? 255 : 0);
}

}  // namespace
}  // namespace orv
