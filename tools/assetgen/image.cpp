/*
 * Turns tileable height fields into textures and float images into 8-bit JPEG or PNG data. A
 * height field can be blurred and stretched, then goes through normal_from_height for a normal map
 * and ao_from_height for occlusion, which compares each texel with two blurred copies. Neighbour
 * lookups use Field::wrap, so results join up across tile edges. Encoding goes through to_bytes,
 * the one place where floats are clamped and rounded.
 */
#include "tools/assetgen/image.h"

#include "engine/core/image_encode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::assetgen {

Image to_image(const Field& f) {
    Image im(f.w, f.h, 3);
    for (size_t i = 0; i < f.v.size(); ++i)
        for (int k = 0; k < 3; ++k) im.v[i * 3 + k] = f.v[i];
    return im;
}

std::vector<uint8_t> to_bytes(const Image& im) {
    std::vector<uint8_t> out(im.v.size());
    for (size_t i = 0; i < im.v.size(); ++i) {
        float x = std::clamp(im.v[i], 0.0f, 1.0f);
        // Rounds to the nearest level instead of truncating: 0.5 gives 127.5, stored as 128.
        out[i] = static_cast<uint8_t>(std::lround(x * 255.0f));
    }
    return out;
}

// Running-sum box blur: each step adds the texel entering the window and drops the one leaving, so
// cost per texel does not grow with r. With r = 1, the sum at x = 0 covers -1, 0 and 1; moving on
// adds 2 and drops -1. in and out must be different fields, since texels already passed are read
// again.
static void blur_pass_x(const Field& in, Field& out, int r) {
    const float norm = 1.0f / float(2 * r + 1);
    for (int y = 0; y < in.h; ++y) {
        float sum = 0.0f;
        for (int k = -r; k <= r; ++k) sum += in.wrap(k, y);
        for (int x = 0; x < in.w; ++x) {
            out.at(x, y) = sum * norm;
            sum += in.wrap(x + r + 1, y) - in.wrap(x - r, y);
        }
    }
}

static void blur_pass_y(const Field& in, Field& out, int r) {
    const float norm = 1.0f / float(2 * r + 1);
    for (int x = 0; x < in.w; ++x) {
        float sum = 0.0f;
        for (int k = -r; k <= r; ++k) sum += in.wrap(x, k);
        for (int y = 0; y < in.h; ++y) {
            out.at(x, y) = sum * norm;
            sum += in.wrap(x, y + r + 1) - in.wrap(x, y - r);
        }
    }
}

Field blur_wrapped(const Field& f, int radius, int passes) {
    if (radius <= 0) return f;
    // b is scratch: each pass blurs rows into b and columns back into a, so the result ends in a.
    Field a = f, b(f.w, f.h);
    for (int p = 0; p < passes; ++p) {
        blur_pass_x(a, b, radius);
        blur_pass_y(b, a, radius);
    }
    return a;
}

void normalise(Field& f) {
    if (f.v.empty()) return;
    auto [lo, hi] = std::minmax_element(f.v.begin(), f.v.end());
    // Copied out before the loop, which overwrites the elements lo and hi point to.
    float l = *lo, span = *hi - *lo;
    // A flat field keeps its values, as dividing by its span would blow up.
    if (span <= 1e-9f) return;
    for (float& x : f.v) x = (x - l) / span;
}

Image normal_from_height(const Field& hf, float depth_m, float tile_m) {
    Image im(hf.w, hf.h, 3);
    const float texel = tile_m / float(hf.w);
    // Central differences span two texels, so k turns a height difference into a slope. With depth
    // 0.02 m and texels of 0.01 m, k is 1 and a difference of 0.5 is a slope of 0.5. Rows use the
    // same texel size, so texels are taken as square.
    const float k = depth_m / (2.0f * texel);
    for (int y = 0; y < hf.h; ++y)
        for (int x = 0; x < hf.w; ++x) {
            float dx = (hf.wrap(x + 1, y) - hf.wrap(x - 1, y)) * k;
            float drow = (hf.wrap(x, y + 1) - hf.wrap(x, y - 1)) * k;
            // Image rows run downward while the normal map's +y is up the image.
            float nx = -dx, ny = drow, nz = 1.0f;
            float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            float* p = im.px(x, y);
            p[0] = 0.5f + 0.5f * nx / len;
            p[1] = 0.5f + 0.5f * ny / len;
            p[2] = 0.5f + 0.5f * nz / len;
        }
    return im;
}

Field ao_from_height(const Field& hf, float depth_m, float tile_m, float strength) {
    // Radii of about 1 cm and 5 cm of surface, whatever the tile size.
    const float texels_per_m = float(hf.w) / tile_m;
    // 512 texels over 2 m give radii 3 and 13. The minimums keep coarse fields from reaching
    // radius 0, where the blur returns its input and the difference vanishes.
    int r1 = std::max(1, int(std::lround(0.01f * texels_per_m)));
    int r2 = std::max(2, int(std::lround(0.05f * texels_per_m)));
    Field near = blur_wrapped(hf, r1), far = blur_wrapped(hf, r2);
    Field ao(hf.w, hf.h);
    for (size_t i = 0; i < hf.v.size(); ++i) {
        // Depth below the surroundings in metres; 1 cm of cavity darkens by about a third.
        float cav = (0.6f * (near.v[i] - hf.v[i]) + (far.v[i] - hf.v[i])) * depth_m;
        float a = 1.0f - strength * std::max(0.0f, cav) * 50.0f;
        ao.v[i] = std::clamp(a, 0.25f, 1.0f);
    }
    return ao;
}

namespace {
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, and its result counts because buffered data may only
    // fail on flushing.
    return std::fclose(f) == 0 && ok;
}
}  // namespace

bool write_jpg(const std::string& path, const Image& im, int quality) {
    std::vector<uint8_t> b = to_bytes(im);
    return write_bytes(path, encode_jpeg_pixels(im.w, im.h, im.c, b.data(), quality));
}

bool write_png(const std::string& path, const Image& im) {
    return write_bytes(path, encode_png(im));
}

std::vector<uint8_t> encode_png(const Image& im) {
    std::vector<uint8_t> b = to_bytes(im);
    return encode_png_pixels(im.w, im.h, im.c, b.data());
}

Image downsample(const Image& im) {
    // Odd sizes round down, dropping the last column or row.
    Image out(im.w / 2, im.h / 2, im.c);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int k = 0; k < im.c; ++k)
                out.px(x, y)[k] =
                    0.25f * (im.px(2 * x, 2 * y)[k] + im.px(2 * x + 1, 2 * y)[k] +
                             im.px(2 * x, 2 * y + 1)[k] + im.px(2 * x + 1, 2 * y + 1)[k]);
    return out;
}

}  // namespace orv::assetgen
