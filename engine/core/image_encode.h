// The one image encoder: 8-bit pixels with 1 to 4 channels, rows top first, tightly packed,
// to PNG or JPEG bytes. Screenshots, the image writer and the asset generator all encode
// through it.
//
//   std::vector<uint8_t> png = encode_png_pixels(w, h, 4, rgba.data());
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

// The PNG file's bytes; empty when the size or channel count is not valid or encoding fails.
std::vector<uint8_t> encode_png_pixels(int width, int height, int channels, const uint8_t* pixels);
// The same for JPEG at a quality of 1 to 100 (clamped); an alpha channel is dropped.
std::vector<uint8_t> encode_jpeg_pixels(int width, int height, int channels, const uint8_t* pixels,
                                        int quality);

}  // namespace orv
