// A captured frame: RGBA8 pixels, rows top first, tightly packed. PNG encoding and saving
// (through the one encoder in engine/core/image_encode.h) for screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    bool is_valid() const {
        return width > 0 && height > 0 && rgba.size() == size_t(width) * size_t(height) * 4;
    }
    void resize(int w, int h);  // fills with opaque black
    void flip_rows();           // bottom-first (GL) <-> top-first
};

std::vector<uint8_t> encode_png(const Image& img);          // empty on failure
bool write_png(const std::string& path, const Image& img);  // warns and returns false on failure

}  // namespace orv
