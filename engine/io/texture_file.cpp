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
        auto made = texture_from_image(std::move(img), how.srgb, how.mipmaps, path);
        if (made) {
            // The renderer may let the pixels go once it has its copy; they come from the
            // file again if anyone reads them later.
            made->set_pixel_source([abs, w = made->width(), h = made->height(),
                                    n = made->channels()](std::vector<uint8_t>& base) {
                ImageData again = decode_image_file(abs);
                if (!again.valid() || again.width != w || again.height != h || again.channels != n)
                    return false;
                base = std::move(again.pixels);
                return true;
            });
        }
        return made;
    });
    if (missing && !how.quiet) log_warning("texture not loaded: " + why);
    return tex;
}

bool texture_cached(const std::string& path, TextureLoad how) {
    return cache_ready(texture_cache_key(path, how));
}

}  // namespace orv
