
/*
 * Keeps a frame as packed rows of four bytes per pixel and saves it as PNG. An image that is not
 * valid encodes to no bytes, and writing it logs a warning and returns false.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/image_encode.h"
#include "engine/core/log.h"
#include "engine/render/image.h"

namespace orv {

// Negative sizes become 0. Old pixels are lost: each one ends up black with alpha 255.
void Image::resize(int w, int h) {
    width = std::max(0, w);
    height = std::max(0, h);
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

// Swaps rows from both ends inward; with height 5 it swaps 0 with 4 and 1 with 3, and row 2 stays.
void Image::flip_rows() {
    if (!is_valid()) return;
    size_t stride = size_t(width) * 4;
    std::vector<uint8_t> row(stride);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + size_t(y) * stride;
        uint8_t* b = rgba.data() + size_t(height - 1 - y) * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
}

std::vector<uint8_t> encode_png(const Image& img) {
    if (!img.is_valid()) return {};
    return encode_png_pixels(img.width, img.height, 4, img.rgba.data());
}

bool write_png(const std::string& path, const Image& img) {
    if (!img.is_valid()) {
        log_warning("screenshot not written (no frame to save): " + path);
        return false;
    }
    std::vector<uint8_t> png = encode_png(img);
    if (png.empty()) {
        log_warning("PNG encoding failed: " + path);
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log_warning("cannot write screenshot: " + path);
        return false;
    }
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so the file is closed even after a short write, and because buffered
    // bytes may fail only then.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) log_warning("cannot write screenshot: " + path);
    return ok;
}

}  // namespace orv
