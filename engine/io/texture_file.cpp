#include "engine/io/texture_file.h"

#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"

namespace orv {

std::string texture_cache_key(const std::string& path, TextureLoad how) {
    // Quiet or not, it is the same texture.
    return std::string("texture:") + (how.srgb ? "srgb:" : "linear:") +
           (how.mipmaps ? "mip:" : "flat:") + path;
}

std::shared_ptr<Texture> texture_from_image(ImageData img, bool srgb, bool mipmaps,
                                            const std::string& path) {
    if (!img.valid()) return nullptr;
    return Texture::create(img.width, img.height, img.channels, std::move(img.pixels), srgb,
                           mipmaps, path);
}

std::shared_ptr<Texture> load_texture(const std::string& path, TextureLoad how) {
    bool missing = false;
    std::string why;
    auto tex = cache_get<Texture>(texture_cache_key(path, how), [&]() -> std::shared_ptr<Texture> {
        std::string abs = resource_path(path);
        ImageData img = decode_image_file(abs);
        if (!img.valid()) {
            missing = true;
            why = img.error;
            return nullptr;
        }
        return texture_from_image(std::move(img), how.srgb, how.mipmaps, path);
    });
    if (missing && !how.quiet) log_warning("texture not loaded: " + why);
    return tex;
}

bool texture_cached(const std::string& path, TextureLoad how) {
    return cache_ready(texture_cache_key(path, how));
}

}  // namespace orv
