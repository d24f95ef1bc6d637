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

namespace {

// A data map whose three channels are equal everywhere (a grey occlusion or roughness map
// saved as RGB) is kept as one channel: a third of the bytes here, a quarter in a GL that
// pads RGB to four bytes a texel, and the same value in every channel a material may read.
void keep_grey_as_one_channel(ImageData& img) {
    if (img.channels != 3) return;
    const size_t n = size_t(img.width) * size_t(img.height);
    const uint8_t* p = img.pixels.data();
    for (size_t i = 0; i < n; ++i, p += 3)
        if (p[0] != p[1] || p[0] != p[2]) return;
    for (size_t i = 0; i < n; ++i) img.pixels[i] = img.pixels[i * 3];
    img.pixels.resize(n);
    img.pixels.shrink_to_fit();
    img.channels = 1;
}

// The file's image as load_texture keeps it.
ImageData decode_for_texture(const std::string& abs, TextureLoad how) {
    ImageData img = decode_image_file(abs);
    if (img.valid() && !how.srgb) keep_grey_as_one_channel(img);
    return img;
}

}  // namespace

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
        ImageData img = decode_for_texture(abs, how);
        if (!img.valid()) {
            missing = true;
            why = img.error;
            return nullptr;
        }
        auto made = texture_from_image(std::move(img), how.srgb, how.mipmaps, path);
        if (made) {
            // The renderer may let the pixels go once it has its copy; they come from the
            // file again if anyone reads them later.
            made->set_pixel_source([abs, how, w = made->width(), h = made->height(),
                                    n = made->channels()](std::vector<uint8_t>& base) {
                ImageData again = decode_for_texture(abs, how);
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
