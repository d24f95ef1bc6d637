// The street's surface library: a short list of surface names ("Asphalt", "Brick", "Metal",
// ...) turned into physically based materials made from the texture sets under
// assets/tex/cc0. No instances: class-level functions over one process-wide cache, so every
// name is built once, on first request, and then shared by everyone who asks for it.
//
//   auto brick = CC0Materials::get_material("Brick");        // shared: assign, never change
//   auto road = CC0Materials::get_material("Asphalt")->duplicate_as<SurfaceMaterial>();
//   road->uv_scale = Vec3(0.12f);                             // a variation is your own copy
//
// Missing texture files only leave out what they switch on (with a warning per file);
// unknown names give a grey placeholder (warned once). Main thread only: no lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/material/material.h"
#include "engine/material/texture.h"

namespace orv {

class CC0Materials {
  public:
    static constexpr const char* TEX_ROOT = "assets/tex/cc0";

    CC0Materials() = delete;

    static const std::vector<std::string>& names();  // the eight names, in table order
    // Metres per texture repeat; 0.0 for "Glass" and for names not in the table.
    static double tile_m(const std::string& material_name);
    // The shared material for the name, built on first request; never null.
    static std::shared_ptr<SurfaceMaterial> get_material(const std::string& material_name);

    // Every texture file the library may read, with how it reads it (colour maps sRGB, the
    // rest linear; all with mip-maps), for the world package: listed there, the background
    // load decodes them and the build stages find them ready in the resource cache.
    struct TextureFile {
        std::string path;
        bool srgb;
    };
    static std::vector<TextureFile> texture_files();

    // Builds one material from its table entries (no caching).
    static std::shared_ptr<SurfaceMaterial> _build(const std::string& material_name);
    // A texture for a resource path: the one already imported into the resource cache, else
    // the loose file decoded with a full mip chain, else null with a warning.
    static std::shared_ptr<Texture> _load(const std::string& path, bool srgb = true);

    // Tests only: forgets every cached material so a test can watch a first build again.
    // The game never calls it; within a run an entry is never replaced.
    static void _forget_cache_for_tests();
};

}  // namespace orv
