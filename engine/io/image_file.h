// Image files: JPEG decoding through libjpeg-turbo and PNG decoding through libspng (any
// PNG bit depth and channel count, reduced to 8-bit channels; every chunk's checksum is
// checked), and PNG / JPEG encoding through stb, which never sees outside bytes. Decoding
// reads bytes or a file and never throws; a file that is missing, does not decode or is
// over the limits below gives an invalid ImageData and a reason naming what failed, and
// the callers decide whether that is worth a warning.
//
//   ImageData img = decode_image_file(resource_path("assets/tex/wall/brick.png"));
//   if (!img.valid()) ...
//   std::vector<uint8_t> png = encode_image_png(img);
//
// Textures for materials are made from these by load_texture (texture_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct ImageData {
    int width = 0;
    int height = 0;
    int channels = 0;             // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
    std::vector<uint8_t> pixels;  // rows top to bottom, tightly packed
    std::string error;            // why it is invalid, when it is

    bool valid() const {
        return width > 0 && height > 0 && channels >= 1 && channels <= 4 &&
               pixels.size() == size_t(width) * size_t(height) * size_t(channels);
    }
};

// Largest side accepted when decoding; bigger images are refused rather than allocated.
constexpr int MAX_IMAGE_SIDE = 16384;
// Pixel budget of one decoded image: 4096 x 4096 is 64 MiB as RGBA, which a phone can hold
// while it uploads; a 16384 x 16384 image would take a gigabyte before its mip chain.
constexpr int MAX_IMAGE_BUDGET_SIDE = 4096;
constexpr long long MAX_IMAGE_PIXELS = (long long)MAX_IMAGE_BUDGET_SIDE * MAX_IMAGE_BUDGET_SIDE;
// Largest encoded image read.
constexpr size_t MAX_IMAGE_FILE_BYTES = size_t(256) << 20;

// want_channels 0 keeps the file's channel count; 1..4 converts to that count.
ImageData decode_image(const uint8_t* data, size_t size, int want_channels = 0);
ImageData decode_image_file(const std::string& path, int want_channels = 0);
// Reads only the header: width, height and channels, or false.
bool image_info(const uint8_t* data, size_t size, int& width, int& height, int& channels);

// Encoded bytes; empty when the image is invalid or encoding fails.
std::vector<uint8_t> encode_image_png(const ImageData& img);
std::vector<uint8_t> encode_image_jpeg(const ImageData& img, int quality = 90);
// Writes atomically (temporary file, rename); the format follows the extension (.png,
// .jpg, .jpeg). Returns 0 or an errno value (EINVAL for a bad image or extension).
int write_image_file(const std::string& path, const ImageData& img, int jpeg_quality = 90);

}  // namespace orv
