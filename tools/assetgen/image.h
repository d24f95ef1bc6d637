// Float images and tileable height fields for the asset generator. Every texture starts as
// floats in [0, 1] (colours already in sRGB), is built with wrapped addressing so it tiles,
// and is quantised to 8 bits only when it is written as JPEG or PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::assetgen {

// One channel, wrapped addressing: a height, roughness or occlusion field.
struct Field {
    int w = 0, h = 0;
    std::vector<float> v;

    Field() = default;
    Field(int w_, int h_, float fill = 0.0f) : w(w_), h(h_), v(size_t(w_) * h_, fill) {}
    float& at(int x, int y) { return v[size_t(y) * w + x]; }
    float at(int x, int y) const { return v[size_t(y) * w + x]; }
    float wrap(int x, int y) const {
        x %= w;
        y %= h;
        if (x < 0) x += w;
        if (y < 0) y += h;
        return v[size_t(y) * w + x];
    }
};

// Three or four channels, interleaved.
struct Image {
    int w = 0, h = 0, c = 3;
    std::vector<float> v;

    Image() = default;
    Image(int w_, int h_, int c_ = 3, float fill = 0.0f)
        : w(w_), h(h_), c(c_), v(size_t(w_) * h_ * c_, fill) {}
    float* px(int x, int y) { return &v[(size_t(y) * w + x) * c]; }
    const float* px(int x, int y) const { return &v[(size_t(y) * w + x) * c]; }
};

Image to_image(const Field& f);                  // grey, three channels
std::vector<uint8_t> to_bytes(const Image& im);  // rounded, clamped 8-bit

// Box blur with wrapped edges, repeated passes approximate a Gaussian.
Field blur_wrapped(const Field& f, int radius, int passes = 2);
void normalise(Field& f);  // stretch to [0, 1]

// Tangent-space normal map (+x right, +y up in the image, as glTF expects) from a height
// field whose value 1 stands `depth_m` metres above 0, on a tile `tile_m` metres wide.
Image normal_from_height(const Field& height, float depth_m, float tile_m);
// Occlusion from how far each texel lies below its blurred surroundings, plus a little from
// the local slope: crevices and joints darken, flat faces stay near 1.
Field ao_from_height(const Field& height, float depth_m, float tile_m, float strength = 1.0f);

bool write_jpg(const std::string& path, const Image& im, int quality = 90);
bool write_png(const std::string& path, const Image& im);
std::vector<uint8_t> encode_png(const Image& im);

// Half-size copy by averaging 2x2 blocks (keeps tiling for even sizes).
Image downsample(const Image& im);

}  // namespace orv::assetgen
