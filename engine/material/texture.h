// Textures as images in memory: 8-bit pixels with 1 to 4 channels, rows top to bottom, a
// flag telling whether the colour channels are sRGB-encoded (colour maps) or linear (normal,
// roughness, occlusion maps), and an optional mip-map chain. A Texture never changes after
// it is made, so materials share it freely; renderers key their GPU copies on id().
//
//   auto tex = Texture::create(w, h, 3, std::move(bytes), /*srgb=*/true, /*mipmaps=*/true);
//   if (!tex) ...   // null when the bytes do not match the size (with a warning)
//
// A texture that knows where its pixels came from (a pixel source, set by the file loader)
// may let them go once a renderer holds its own copy, and reads them back the next time
// someone asks for them (level, pixels, texel), so its readers never see the difference:
//
//   tex->set_pixel_source([path](std::vector<uint8_t>& base) { ...decode path...; });
//   renderer uploads; tex->release_pixels();   // the sizes stay, the bytes go
//   tex->texel(3, 4);                          // decoded again here
//
// Releasing and reading back are safe from any thread; a reference from level() or
// pixels() stays good until the next release_pixels(), which only renderers call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

// Fills `base` with the texture's level 0 as first made (width * height * channels bytes);
// false when it cannot.
using TexturePixelSource = std::function<bool(std::vector<uint8_t>& base)>;
// Fills the pixels of every level (the sizes are set) when the smaller levels are not the
// box-filtered base; false when it cannot.
using TextureLevelsSource = std::function<bool(std::vector<TextureLevel>& levels)>;

class Texture : public std::enable_shared_from_this<Texture> {
    struct Token {};

  public:
    // Returns null with a warning when the sizes are not positive, channels is not 1..4 or
    // the byte count is not width * height * channels. With `mipmaps`, the full chain down
    // to 1 x 1 is made by box filtering (in linear light for sRGB colour channels).
    static std::shared_ptr<Texture> create(int width, int height, int channels,
                                           std::vector<uint8_t> pixels, bool srgb,
                                           bool mipmaps = false, std::string path = "");

    // A texture of the given levels, each half the one before (at least 1) down to 1 x 1 or
    // stopping earlier; null with a warning when the sizes or byte counts do not fit.
    static std::shared_ptr<Texture> create_levels(std::vector<TextureLevel> levels, int channels,
                                                  bool srgb, std::string path = "");

    Texture(Token, int channels, bool srgb, std::string path);

    int width() const { return levels_[0].width; }
    int height() const { return levels_[0].height; }
    int channels() const { return channels_; }
    bool is_srgb() const { return srgb_; }
    bool has_mipmaps() const { return levels_.size() > 1; }
    size_t level_count() const { return levels_.size(); }
    // These three read the pixels back first when they were let go.
    const TextureLevel& level(size_t i) const;
    const std::vector<uint8_t>& pixels() const { return level(0).pixels; }
    const std::string& path() const { return path_; }  // where it was loaded from, if anywhere
    uint64_t id() const { return id_; }

    // Raw channel values of one texel as 0..1 (missing channels: 0, alpha 1). Coordinates
    // are clamped to the level.
    Vec4 texel(int x, int y, size_t level = 0) const;

    // Where the pixels can be read again; set once, before the texture is shared.
    void set_pixel_source(TexturePixelSource source) { source_ = std::move(source); }
    void set_levels_source(TextureLevelsSource source) { levels_source_ = std::move(source); }
    bool can_release_pixels() const { return source_ || levels_source_; }
    // Lets go of every level's bytes when there is a pixel source (the sizes stay). Returns
    // the bytes let go: 0 without a source or when they are gone already.
    size_t release_pixels() const;
    bool pixels_resident() const;
    // Bytes of all levels, whether held now or not.
    size_t byte_size() const;

  private:
    void ensure_pixels() const;  // with mutex_ held

    mutable std::vector<TextureLevel> levels_;
    int channels_;
    bool srgb_;
    std::string path_;
    uint64_t id_;
    TexturePixelSource source_;
    TextureLevelsSource levels_source_;
    mutable std::mutex mutex_;
    mutable bool resident_ = true;
};

// Next level of a mip chain (half size, at least 1), box filtered.
TextureLevel downsample(const TextureLevel& src, int channels, bool srgb);

}  // namespace orv
