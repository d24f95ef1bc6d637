// Textures as images in memory: 8-bit pixels with 1 to 4 channels, rows top to bottom, a
// flag telling whether the colour channels are sRGB-encoded (colour maps) or linear (normal,
// roughness, occlusion maps), and an optional mip-map chain. A Texture never changes after
// it is made, so materials share it freely; renderers key their GPU copies on id().
//
//   auto tex = Texture::create(w, h, 3, std::move(bytes), /*srgb=*/true, /*mipmaps=*/true);
//   if (!tex) ...   // null when the bytes do not match the size (with a warning)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace orv {

// How a texture is sampled; set per material.
enum class TextureFilter { Nearest, Linear, LinearMipmap, Anisotropic };
enum class TextureWrap { Repeat, ClampToEdge, MirroredRepeat };

struct TextureLevel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * channels bytes, rows top to bottom
};

class Texture {
    struct Token {};

  public:
    // Returns null with a warning when the sizes are not positive, channels is not 1..4 or
    // the byte count is not width * height * channels. With `mipmaps`, the full chain down
    // to 1 x 1 is made by box filtering (in linear light for sRGB colour channels).
    static std::shared_ptr<Texture> create(int width, int height, int channels,
                                           std::vector<uint8_t> pixels, bool srgb,
                                           bool mipmaps = false, std::string path = "");

    Texture(Token, int channels, bool srgb, std::string path);

    int width() const { return levels_[0].width; }
    int height() const { return levels_[0].height; }
    int channels() const { return channels_; }
    bool is_srgb() const { return srgb_; }
    bool has_mipmaps() const { return levels_.size() > 1; }
    size_t level_count() const { return levels_.size(); }
    const TextureLevel& level(size_t i) const { return levels_[i]; }
    const std::vector<uint8_t>& pixels() const { return levels_[0].pixels; }
    const std::string& path() const { return path_; }  // where it was loaded from, if anywhere
    uint64_t id() const { return id_; }

    // Raw channel values of one texel as 0..1 (missing channels: 0, alpha 1). Coordinates
    // are clamped to the level.
    Vec4 texel(int x, int y, size_t level = 0) const;

  private:
    std::vector<TextureLevel> levels_;
    int channels_;
    bool srgb_;
    std::string path_;
    uint64_t id_;
};

// Next level of a mip chain (half size, at least 1), box filtered.
TextureLevel downsample(const TextureLevel& src, int channels, bool srgb);

}  // namespace orv
