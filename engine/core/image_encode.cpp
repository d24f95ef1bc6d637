/*
 * Encodes pixels to PNG or JPEG in memory: both encoders share one input check and one callback
 * that collects stb's output in the returned vector. Bad input and failed encoding alike give an
 * empty vector, the only error signal.
 */
#include "engine/core/image_encode.h"

#include <stb_image_write.h>

#include <cstdint>

namespace orv {

namespace {
// The product is taken in 64 bits because width * channels is later passed as an int row stride.
bool valid_pixels(int width, int height, int channels, const uint8_t* pixels) {
    return width > 0 && height > 0 && channels >= 1 && channels <= 4 && pixels &&
           int64_t(width) * channels <= INT32_MAX;
}

// stb may deliver one image in several chunks, so each call appends.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}
}  // namespace

std::vector<uint8_t> encode_png_pixels(int width, int height, int channels, const uint8_t* pixels) {
    std::vector<uint8_t> out;
    if (!valid_pixels(width, height, channels, pixels)) return out;
    if (!stbi_write_png_to_func(append_bytes, &out, width, height, channels, pixels,
                                width * channels))
        out.clear();
    return out;
}

std::vector<uint8_t> encode_jpeg_pixels(int width, int height, int channels, const uint8_t* pixels,
                                        int quality) {
    std::vector<uint8_t> out;
    if (!valid_pixels(width, height, channels, pixels)) return out;
    quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    if (!stbi_write_jpg_to_func(append_bytes, &out, width, height, channels, pixels, quality))
        out.clear();
    return out;
}

}  // namespace orv
