#include "engine/io/image_file.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/core/format.h"
#include "engine/io/text_file.h"

namespace orv {

namespace {

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

bool ends_with(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

ImageData invalid(std::string why) {
    ImageData img;
    img.error = std::move(why);
    return img;
}

}  // namespace

bool image_info(const uint8_t* data, size_t size, int& width, int& height, int& channels) {
    if (!data || size == 0 || size > size_t(INT_MAX)) return false;
    return stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) != 0;
}

ImageData decode_image(const uint8_t* data, size_t size, int want_channels) {
    if (!data || size == 0) return invalid("no image data");
    if (size > size_t(INT_MAX)) return invalid("image data too large");
    if (want_channels < 0 || want_channels > 4) return invalid("bad channel count");
    int w = 0, h = 0, n = 0;
    // Check the header first, so a forged size never turns into a huge allocation.
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &n))
        return invalid(std::string("not a readable image: ") + stbi_failure_reason());
    if (w <= 0 || h <= 0 || w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE)
        return invalid(strprintf("image size %dx%d out of range", w, h));
    unsigned char* px =
        stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, want_channels);
    if (!px) return invalid(std::string("image does not decode: ") + stbi_failure_reason());
    ImageData img;
    img.width = w;
    img.height = h;
    img.channels = want_channels ? want_channels : n;
    img.pixels.assign(px, px + size_t(w) * size_t(h) * size_t(img.channels));
    stbi_image_free(px);
    return img;
}

ImageData decode_image_file(const std::string& path, int want_channels) {
    std::optional<std::string> bytes = read_text_file(path, size_t(256) << 20);
    if (!bytes) return invalid("cannot read " + path);
    ImageData img =
        decode_image(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), want_channels);
    if (!img.valid() && !img.error.empty()) img.error = path + ": " + img.error;
    return img;
}

std::vector<uint8_t> encode_image_png(const ImageData& img) {
    std::vector<uint8_t> out;
    if (!img.valid()) return out;
    if (!stbi_write_png_to_func(append_bytes, &out, img.width, img.height, img.channels,
                                img.pixels.data(), img.width * img.channels))
        out.clear();
    return out;
}

std::vector<uint8_t> encode_image_jpeg(const ImageData& img, int quality) {
    std::vector<uint8_t> out;
    if (!img.valid()) return out;
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    if (!stbi_write_jpg_to_func(append_bytes, &out, img.width, img.height, img.channels,
                                img.pixels.data(), quality))
        out.clear();
    return out;
}

int write_image_file(const std::string& path, const ImageData& img, int jpeg_quality) {
    std::vector<uint8_t> bytes;
    if (ends_with(path, ".png"))
        bytes = encode_image_png(img);
    else if (ends_with(path, ".jpg") || ends_with(path, ".jpeg"))
        bytes = encode_image_jpeg(img, jpeg_quality);
    else
        return EINVAL;
    if (bytes.empty()) return EINVAL;
    return write_file_atomic(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace orv
