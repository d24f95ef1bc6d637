// Textures from image files in the resource tree, through the resource cache: a path read
// the same way is decoded once per process. Colour maps (base colour, emission) are sRGB;
// data maps (normal, roughness, metallic, occlusion) are linear.
//
//   auto albedo = load_texture("assets/tex/cc0/polyhaven/red_brick/red_brick_albedo.jpg",
//                              {.srgb = true, .mipmaps = true});
//   if (!albedo) ...   // missing or unreadable: null, with a warning unless quiet
//
// A texture already in the cache (decoded by the background loader, or imported with the
// world package) is returned as it is; otherwise the loose file is read from disk. Textures
// read here can let their pixels go once uploaded (Texture::release_pixels) and decode the
// file again when they are read after that. A data map (srgb false) whose red, green and
// blue are equal everywhere comes back as one grey channel.
#pragma once

#include <memory>
#include <string>

#include "engine/io/image_file.h"
#include "engine/material/texture.h"

namespace orv {

struct TextureLoad {
    bool srgb = true;     // colour map; false for data maps
    bool mipmaps = true;  // full chain down to 1 x 1
    bool quiet = false;   // no warning when missing (the caller has its own)
};

// Path relative to the resource root (or absolute). Null when missing or unreadable.
std::shared_ptr<Texture> load_texture(const std::string& path, TextureLoad how = {});
// True when load_texture(path, how) would return at once from the cache.
bool texture_cached(const std::string& path, TextureLoad how = {});
// Makes a texture of a decoded image (null for an invalid one).
std::shared_ptr<Texture> texture_from_image(ImageData img, bool srgb, bool mipmaps,
                                            const std::string& path = "");

std::string texture_cache_key(const std::string& path, TextureLoad how);

}  // namespace orv
