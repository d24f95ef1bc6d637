/*
 * Encodes 8-bit pixels to PNG in memory, with a callback appending the encoder's output to the
 * returned vector, which is empty for bad input or a failed encode.
 */
#include "engine/core/png.h"

#include <stb_image_write.h>

namespace orv {

namespace {
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}
}  // namespace

std::vector<uint8_t> encode_png_pixels(int width, int height, int channels, const uint8_t* pixels) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4 || !pixels) return out;
    // Guards the int row stride passed below against overflow.
    if (int64_t(width) * channels > INT32_MAX) return out;
    if (!stbi_write_png_to_func(append_bytes, &out, width, height, channels, pixels,
                                width * channels))
        out.clear();
    return out;
}

}  // namespace orv
