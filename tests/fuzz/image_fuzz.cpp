// Fuzzes image decoding (PNG through libspng, JPEG through libjpeg-turbo). The first byte
// picks the channel count asked for; whatever decodes must be whole and inside the limits.
#include <cstdint>
#include <cstdlib>

#include "engine/io/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int want = data[0] % 5;
    const uint8_t* bytes = data + 1;
    size_t n = size - 1;
    int w = 0, h = 0, c = 0;
    bool info = orv::image_info(bytes, n, w, h, c);
    orv::ImageData img = orv::decode_image(bytes, n, want);
    if (!img.valid()) {
        if (img.error.empty()) std::abort();  // every refusal says why
        return 0;
    }
    if (!info || img.width != w || img.height != h) std::abort();
    if ((long long)img.width * img.height > orv::MAX_IMAGE_PIXELS) std::abort();
    if (want && img.channels != want) std::abort();
    if (!want && img.channels != c) std::abort();
    return 0;
}
