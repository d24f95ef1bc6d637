/*
 * Turns PNG and JPEG bytes into 8-bit ImageData, and passes finished pixels to the encoders for
 * writing. decode_image picks the decoder from the leading bytes, not from a file name. Both
 * decoders read the header, test the dimensions with size_problem, and only then allocate and
 * decode. A failure on that path comes back as an ImageData built by invalid(), so callers test
 * valid() and read the reason. The library handles sit in small structs whose destructors free
 * them, which is what lets the functions return early without leaking.
 */
#include "engine/io/image_file.h"

#include <spng.h>
#include <turbojpeg.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/core/format.h"
#include "engine/core/image_encode.h"
#include "engine/io/text_file.h"

namespace orv {

namespace {

// Folds only A to Z, so the result does not depend on the locale; the suffix itself must be given
// in lower case. "wall.PNG" matches ".png". The length test comes first because s.size() - n would
// wrap for a shorter string.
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

// Width, height and channels stay zero, so valid() is false without a separate flag.
ImageData invalid(std::string why) {
    ImageData img;
    img.error = std::move(why);
    return img;
}

}  // namespace

namespace {

enum class Kind { Unknown, Png, Jpeg };

// Each comparison is guarded by its own length test, so short input falls through to Unknown
// instead of being read past its end.
Kind kind_of(const uint8_t* data, size_t size) {
    static const uint8_t PNG_SIG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 8 && std::memcmp(data, PNG_SIG, 8) == 0) return Kind::Png;
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return Kind::Jpeg;
    return Kind::Unknown;
}

// The limits, checked on the header before a byte of pixels is allocated.
std::string size_problem(long long w, long long h) {
    if (w <= 0 || h <= 0) return strprintf("image size %lldx%lld is empty", w, h);
    if (w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE)
        return strprintf("image size %lldx%lld is over the largest side of %d pixels", w, h,
                         MAX_IMAGE_SIDE);
    // Both sides are already capped at 16384, so the product is at most 268435456. The edge is
    // inclusive: 8192x2048 is exactly the 16777216 pixels allowed, while 8192x2049 is refused
    // although each side is acceptable.
    if (w * h > MAX_IMAGE_PIXELS)
        return strprintf("image size %lldx%lld is over the budget of %lld pixels (%dx%d)", w, h,
                         (long long)MAX_IMAGE_PIXELS, MAX_IMAGE_BUDGET_SIDE, MAX_IMAGE_BUDGET_SIDE);
    return "";
}

// Pixels from `n` to `want` channels, 8 bits each, as stb did: grey is the Rec. 601 luma,
// an added alpha is opaque, a dropped alpha is discarded.
std::vector<uint8_t> convert_channels(std::vector<uint8_t> in, size_t count, int n, int want) {
    if (n == want) return in;  // as it is, without a second copy
    // The loop is bounded by count alone, so the caller must pass `in` holding count * n bytes.
    std::vector<uint8_t> out(count * size_t(want));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = &in[i * size_t(n)];
        uint8_t* d = &out[i * size_t(want)];
        // A source with one or two channels has its grey copied to all three colours; alpha, when
        // present, is the last channel.
        uint8_t r = s[0], g = n >= 3 ? s[1] : s[0], b = n >= 3 ? s[2] : s[0];
        uint8_t a = (n == 2 || n == 4) ? s[n - 1] : 255;
        // The weights add up to 256, so the shift divides by their sum and white stays 255. Pure
        // red gives 255 * 77 = 19635, shifted down to 76. Sources that are already grey bypass
        // this value and copy r.
        uint8_t y = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
        switch (want) {
            case 1:
                d[0] = n >= 3 ? y : r;
                break;
            case 2:
                d[0] = n >= 3 ? y : r;
                d[1] = a;
                break;
            case 3:
                d[0] = r;
                d[1] = g;
                d[2] = b;
                break;
            default:
                d[0] = r;
                d[1] = g;
                d[2] = b;
                d[3] = a;
                break;
        }
    }
    return out;
}

// libspng: checks every chunk's CRC and caps what ancillary chunks may hold.
struct SpngCtx {
    // Null when the allocation fails, so users test ctx before the first call on it.
    spng_ctx* ctx = spng_ctx_new(0);
    ~SpngCtx() {
        if (ctx) spng_ctx_free(ctx);
    }
};

bool png_header(spng_ctx* ctx, const uint8_t* data, size_t size, spng_ihdr& ihdr,
                std::string& why) {
    // The checksum and size settings have to be in place before spng_get_ihdr, which starts the
    // reading. The two limits are 8 MiB for one chunk and 16 MiB for the chunks kept in memory.
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_chunk_limits(ctx, size_t(8) << 20, size_t(16) << 20);
    int err = spng_set_png_buffer(ctx, data, size);
    if (!err) err = spng_get_ihdr(ctx, &ihdr);
    if (err) why = std::string("not a readable PNG: ") + spng_strerror(err);
    return err == 0;
}

// Counts the channels the picture needs once transparency is applied, not those stored. An indexed
// file counts as 3, or 4 with a tRNS chunk, and plain grey becomes 2 with one. A non-zero result
// from spng_get_trns, which includes an absent chunk, means no transparency.
int png_channels(const spng_ihdr& ihdr, spng_ctx* ctx) {
    struct spng_trns trns;
    bool has_trns = spng_get_trns(ctx, &trns) == 0;
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            return has_trns ? 2 : 1;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return 4;
        default:
            return has_trns ? 4 : 3;  // truecolour, indexed
    }
}

ImageData decode_png(const uint8_t* data, size_t size, int want) {
    SpngCtx c;
    if (!c.ctx) return invalid("out of memory");
    spng_ihdr ihdr;
    std::string why;
    if (!png_header(c.ctx, data, size, ihdr, why)) return invalid(why);
    why = size_problem(ihdr.width, ihdr.height);
    if (!why.empty()) return invalid(why);
    size_t bytes = 0;
    // The library's size must agree with the one worked out from the header, because the copies
    // below index by count. A 100x50 image has 5000 pixels and must report 20000 bytes.
    int err = spng_decoded_image_size(c.ctx, SPNG_FMT_RGBA8, &bytes);
    size_t count = size_t(ihdr.width) * size_t(ihdr.height);
    if (err || bytes != count * 4) return invalid("PNG does not decode: bad size");
    std::vector<uint8_t> rgba(bytes);
    // SPNG_DECODE_TRNS writes tRNS transparency into the alpha bytes. Without it they would be
    // opaque, while png_channels still counted an alpha channel.
    err = spng_decode_image(c.ctx, rgba.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (err) return invalid(std::string("PNG does not decode: ") + spng_strerror(err));
    int n = png_channels(ihdr, c.ctx);
    ImageData img;
    img.width = int(ihdr.width);
    img.height = int(ihdr.height);
    img.channels = want ? want : n;
    // Decoded as RGBA, then reduced to the file's (or the asked) channel count; a grey file
    // comes out with r = g = b, so taking r keeps it exact.
    if (img.channels == 4)
        img.pixels = std::move(rgba);
    else if (n <= 2 && img.channels <= 2) {
        // Alpha is the fourth byte of each RGBA pixel and becomes the second byte here; it is 255
        // for a file with no transparency.
        img.pixels.resize(count * size_t(img.channels));
        for (size_t i = 0; i < count; ++i) {
            img.pixels[i * img.channels] = rgba[i * 4];
            if (img.channels == 2) img.pixels[i * 2 + 1] = rgba[i * 4 + 3];
        }
    } else {
        // The source count is 4 whatever the file held, since the buffer is RGBA by now. Colour
        // files going to fewer than four channels come here, as do grey files asked for as RGB.
        img.pixels = convert_channels(std::move(rgba), count, 4, img.channels);
    }
    return img;
}

struct TjHandle {
    tjhandle h = tjInitDecompress();
    ~TjHandle() {
        if (h) tjDestroy(h);
    }
};

bool jpeg_header(tjhandle h, const uint8_t* data, size_t size, int& w, int& hgt, int& n,
                 std::string& why) {
    int subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &w, &hgt, &subsamp,
                            &colorspace) != 0) {
        why = std::string("not a readable JPEG: ") + tjGetErrorStr2(h);
        return false;
    }
    // Refused because the decoder below asks only for grey or RGB, and libjpeg-turbo does not
    // convert CMYK data to either.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        why = "CMYK JPEG images are not supported";
        return false;
    }
    n = colorspace == TJCS_GRAY ? 1 : 3;
    return true;
}

ImageData decode_jpeg(const uint8_t* data, size_t size, int want) {
    TjHandle t;
    if (!t.h) return invalid("out of memory");
    int w = 0, h = 0, n = 0;
    std::string why;
    if (!jpeg_header(t.h, data, size, w, h, n, why)) return invalid(why);
    why = size_problem(w, h);
    if (!why.empty()) return invalid(why);
    // Sized for tightly packed rows, which is what the pitch of 0 in the call below asks for.
    std::vector<uint8_t> px(size_t(w) * size_t(h) * size_t(n));
    // LIMITSCANS: a progressive file of thousands of scans would take minutes to decode.
    int rc = tjDecompress2(t.h, data, static_cast<unsigned long>(size), px.data(), w, 0, h,
                           n == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_LIMITSCANS);
    // A warning (a damaged or cut-off entropy stream) still leaves a whole picture.
    if (rc != 0 && tjGetErrorCode(t.h) != TJERR_WARNING)
        return invalid(std::string("JPEG does not decode: ") + tjGetErrorStr2(t.h));
    ImageData img;
    img.width = w;
    img.height = h;
    img.channels = want ? want : n;
    // JPEG carries no alpha, so asking for 2 or 4 channels yields 255 in the added one.
    img.pixels = convert_channels(std::move(px), size_t(w) * size_t(h), n, img.channels);
    return img;
}

}  // namespace

// The outputs mean something only when this returns true; a refused CMYK file may already have set
// width and height. The decoding limits are not applied, so a PNG 20000 pixels wide is reported
// here yet refused by decode_image.
bool image_info(const uint8_t* data, size_t size, int& width, int& height, int& channels) {
    if (!data || size == 0) return false;
    std::string why;
    switch (kind_of(data, size)) {
        case Kind::Png: {
            SpngCtx c;
            spng_ihdr ihdr;
            if (!c.ctx || !png_header(c.ctx, data, size, ihdr, why)) return false;
            // PNG dimensions arrive as unsigned 32-bit values, and this keeps the casts to int
            // from changing them.
            if (ihdr.width > uint32_t(INT_MAX) || ihdr.height > uint32_t(INT_MAX)) return false;
            width = int(ihdr.width);
            height = int(ihdr.height);
            channels = png_channels(ihdr, c.ctx);
            return true;
        }
        case Kind::Jpeg: {
            TjHandle t;
            return t.h && jpeg_header(t.h, data, size, width, height, channels, why);
        }
        default:
            return false;
    }
}

ImageData decode_image(const uint8_t* data, size_t size, int want_channels) {
    if (!data || size == 0) return invalid("no image data");
    if (size > MAX_IMAGE_FILE_BYTES)
        return invalid(strprintf("image data of %zu bytes is over the limit of %zu", size,
                                 MAX_IMAGE_FILE_BYTES));
    // Tested once here, because the decoders size their output from this number without looking at
    // it again.
    if (want_channels < 0 || want_channels > 4) return invalid("bad channel count");
    switch (kind_of(data, size)) {
        case Kind::Png:
            return decode_png(data, size, want_channels);
        case Kind::Jpeg:
            return decode_jpeg(data, size, want_channels);
        default:
            return invalid("unknown image type (neither PNG nor JPEG)");
    }
}

ImageData decode_image_file(const std::string& path, int want_channels) {
    // The string is only a byte container here; the length comes from size(), so zero bytes inside
    // the image do no harm.
    std::optional<std::string> bytes = read_text_file(path, MAX_IMAGE_FILE_BYTES);
    if (!bytes) return invalid("cannot read " + path);
    ImageData img =
        decode_image(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), want_channels);
    if (!img.valid() && !img.error.empty()) img.error = path + ": " + img.error;
    return img;
}

std::vector<uint8_t> encode_image_png(const ImageData& img) {
    if (!img.valid()) return {};
    return encode_png_pixels(img.width, img.height, img.channels, img.pixels.data());
}

std::vector<uint8_t> encode_image_jpeg(const ImageData& img, int quality) {
    if (!img.valid()) return {};
    return encode_jpeg_pixels(img.width, img.height, img.channels, img.pixels.data(), quality);
}

int write_image_file(const std::string& path, const ImageData& img, int jpeg_quality) {
    std::vector<uint8_t> bytes;
    if (ends_with(path, ".png"))
        bytes = encode_image_png(img);
    else if (ends_with(path, ".jpg") || ends_with(path, ".jpeg"))
        bytes = encode_image_jpeg(img, jpeg_quality);
    else
        return EINVAL;
    // An invalid image and a failed encode both arrive as an empty vector. Returning before the
    // write leaves an existing file at that path untouched.
    if (bytes.empty()) return EINVAL;
    return write_file_atomic(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace orv
