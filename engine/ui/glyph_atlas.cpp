/*
 * Packs glyph bitmaps left to right in shelves, each as tall as its tallest glyph; a full atlas
 * refuses the insert and the caller has to clear() it.
 */
#include "engine/ui/glyph_atlas.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace orv {

GlyphAtlas::GlyphAtlas() {
    clear();
    // clear() has just raised both counters; the generation starts at 0 while the revision stays
    // at 1.
    generation_ = 0;
}

void GlyphAtlas::clear() {
    pixels_.assign(size_t(SIZE) * SIZE, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) pixels_[size_t(y) * SIZE + x] = 255;
    // The solid block takes the start of the first shelf.
    shelf_x_ = 2 + PADDING;
    shelf_y_ = 0;
    shelf_h_ = 2;
    ++generation_;
    ++revision_;
}

bool GlyphAtlas::insert(const uint8_t* px, int w, int h, int pitch, int& out_x, int& out_y) {
    if (w < 0 || h < 0 || w + PADDING > SIZE || h + PADDING > SIZE) return false;
    // A 1021 px glyph after the solid block needs 3 + 1021 + 1 = 1025 texels, so it opens a shelf
    // at y = 3.
    if (shelf_x_ + w + PADDING > SIZE) {
        // Next shelf.
        shelf_y_ += shelf_h_ + PADDING;
        shelf_x_ = 0;
        shelf_h_ = 0;
    }
    if (shelf_y_ + h + PADDING > SIZE) return false;
    out_x = shelf_x_;
    out_y = shelf_y_;
    for (int row = 0; row < h; ++row)
        std::memcpy(&pixels_[size_t(out_y + row) * SIZE + size_t(out_x)],
                    px + std::ptrdiff_t(row) * pitch, size_t(w));
    shelf_x_ += w + PADDING;
    shelf_h_ = std::max(shelf_h_, h);
    ++revision_;
    return true;
}

}  // namespace orv
