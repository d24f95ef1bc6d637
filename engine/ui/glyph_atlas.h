// The glyph atlas: one single-channel image that holds every rasterised glyph (fills and
// outlines) for the overlays, packed in shelves. It lives on the CPU; the overlay batcher
// uploads it to a GL texture when it has changed. A 2 x 2 block of full coverage sits at
// (0, 0) so plain rectangles can be drawn with the same texture and shader as text.
//
// When the atlas is full it is cleared and its generation goes up: every cached place in
// it is then stale and must be asked for again (TextSystem does that for its glyphs).
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

// Where a glyph's bitmap lies in the atlas and how it sits on the pen position.
struct GlyphImage {
    int x = 0, y = 0;           // top-left corner in the atlas
    int width = 0, height = 0;  // 0 for blank glyphs (spaces)
    int left = 0;               // bitmap's left edge from the pen position
    int top = 0;                // bitmap's top edge from the baseline (down is positive)
};

class GlyphAtlas {
  public:
    static constexpr int SIZE = 1024;
    static constexpr int PADDING = 1;  // empty texels between glyphs, so filtering never bleeds

    GlyphAtlas();

    // Copies a w x h coverage bitmap (rows of `pitch` bytes) in; false when it does not fit.
    bool insert(const uint8_t* pixels, int w, int h, int pitch, int& out_x, int& out_y);
    void clear();  // empties the atlas and raises the generation

    const std::vector<uint8_t>& pixels() const { return pixels_; }
    uint32_t generation() const { return generation_; }
    uint32_t revision() const { return revision_; }  // rises with every change of the pixels
    int used_height() const { return shelf_y_ + shelf_h_; }

  private:
    std::vector<uint8_t> pixels_;
    int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
    uint32_t generation_ = 0;
    uint32_t revision_ = 0;
};

}  // namespace orv
