#include "game/materials_cc0.h"

#include <map>

#include "engine/core/log.h"
#include "engine/io/texture_file.h"

namespace orv {

namespace {

struct SurfaceEntry {
    const char* name;
    double tile_m;      // metres per texture repeat; 0: no world-space projection
    const char* asset;  // texture-set folder under TEX_ROOT; "": flat colour only
};

const SurfaceEntry TABLE[] = {
    {"Asphalt", 4.0, "polyhaven/asphalt_01"},
    {"Sidewalk", 2.0, "polyhaven/concrete_tiles_02"},
    {"Plaster", 3.0, "polyhaven/beige_wall_001"},
    {"Brick", 2.0, "polyhaven/red_brick"},
    {"Concrete", 2.0, "polyhaven/concrete_wall_008"},
    {"Soil", 4.0, "ambientcg/Ground054"},
    {"Metal", 1.0, "polyhaven/metal_plate"},
    {"Glass", 0.0, ""},
};

constexpr Color GREY{0.6f, 0.6f, 0.6f, 1.0f};
constexpr float BASE_ROUGHNESS = 0.75f;

const SurfaceEntry* find_entry(const std::string& name) {
    for (const SurfaceEntry& e : TABLE)
        if (name == e.name) return &e;
    return nullptr;
}

// Colours of the flat (untextured) surfaces; a flat name without one is grey.
Color flat_color(const std::string& name) {
    if (name == "Glass") return Color(0.42f, 0.52f, 0.6f, 0.55f);
    return GREY;
}

std::map<std::string, std::shared_ptr<SurfaceMaterial>>& cache() {
    static std::map<std::string, std::shared_ptr<SurfaceMaterial>> c;
    return c;
}

}  // namespace

const std::vector<std::string>& CC0Materials::names() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> v;
        for (const SurfaceEntry& e : TABLE) v.push_back(e.name);
        return v;
    }();
    return n;
}

double CC0Materials::tile_m(const std::string& material_name) {
    const SurfaceEntry* e = find_entry(material_name);
    return e ? e->tile_m : 0.0;
}

std::shared_ptr<SurfaceMaterial> CC0Materials::get_material(const std::string& material_name) {
    auto& c = cache();
    auto it = c.find(material_name);
    if (it != c.end()) return it->second;
    auto m = _build(material_name);
    c.emplace(material_name, m);
    return m;
}

namespace {

// TEX_ROOT/folder/leaf_ for a texture-set folder.
std::string texture_prefix(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    const std::string leaf = slash == std::string::npos ? folder : folder.substr(slash + 1);
    return std::string(CC0Materials::TEX_ROOT) + "/" + folder + "/" + leaf + "_";
}

// The four maps of a set in the order _build reads them; only the base colour is sRGB.
struct MapKind {
    const char* suffix;
    bool srgb;
};
const MapKind MAPS[] = {
    {"albedo.jpg", true}, {"normal.jpg", false}, {"rough.jpg", false}, {"ao.jpg", false}};

}  // namespace

std::vector<CC0Materials::TextureFile> CC0Materials::texture_files() {
    std::vector<TextureFile> files;
    for (const SurfaceEntry& e : TABLE) {
        if (!*e.asset) continue;
        for (const MapKind& k : MAPS) files.push_back({texture_prefix(e.asset) + k.suffix, k.srgb});
    }
    return files;
}

std::shared_ptr<Texture> CC0Materials::_load(const std::string& path, bool srgb) {
    // load_texture answers from the resource cache first (textures imported with the game's
    // packaged resources live there) and otherwise decodes the loose file with its mip chain.
    auto tex = load_texture(path, {.srgb = srgb, .mipmaps = true, .quiet = true});
    if (!tex) log_warning("CC0Materials: missing texture " + path);
    return tex;
}

std::shared_ptr<SurfaceMaterial> CC0Materials::_build(const std::string& material_name) {
    auto m = std::make_shared<SurfaceMaterial>(material_name);
    m->roughness = BASE_ROUGHNESS;
    m->metallic = 0.0f;

    const SurfaceEntry* e = find_entry(material_name);
    if (!e) {
        log_warning("CC0Materials: unknown material '" + material_name + "'");
        m->albedo = GREY;
        return m;
    }

    const std::string folder = e->asset;
    if (folder.empty()) {
        m->albedo = flat_color(material_name);
        m->roughness = 0.8f;
        if (material_name == "Glass") {
            m->roughness = 0.05f;
            m->specular = 0.9f;
            m->transparent = true;  // the colour's alpha is the opacity
        }
        return m;
    }

    const std::string prefix = texture_prefix(folder);

    if (auto t = _load(prefix + MAPS[0].suffix, MAPS[0].srgb)) m->albedo_texture = t;
    if (auto t = _load(prefix + MAPS[1].suffix, MAPS[1].srgb)) {
        m->normal_enabled = true;
        m->normal_texture = t;
        m->normal_strength = 1.0f;
    }
    if (auto t = _load(prefix + MAPS[2].suffix, MAPS[2].srgb)) {
        // Multiplies the plain roughness 0.75.
        m->roughness_texture = t;
        m->roughness_channel = TextureChannel::Grey;
    }
    if (auto t = _load(prefix + MAPS[3].suffix, MAPS[3].srgb)) {
        m->ao_enabled = true;
        m->ao_texture = t;
        m->ao_channel = TextureChannel::Grey;
        // Mostly ambient, a little on direct light, so sunlit crevices still read.
        m->ao_light_affect = 0.35f;
    }
    if (material_name == "Metal") {
        m->metallic = 0.15f;
        m->specular = 0.75f;
    }
    if (e->tile_m > 0.0) {
        m->triplanar = true;
        m->uv_scale = Vec3(float(1.0 / e->tile_m));
    }
    m->filter = TextureFilter::Anisotropic;
    return m;
}

void CC0Materials::_forget_cache_for_tests() {
    cache().clear();
}

}  // namespace orv
