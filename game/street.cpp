// Stages 4, 5 and 8: the soil plane under everything, the road with its sidewalks, kerbs and
// seeded centre dashes, and the seeded stains and tyre tracks on the asphalt. Purely visual:
// nothing here blocks the car. Library surfaces are always changed on copies.
#include <memory>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/mesh_instance.h"
#include "game/materials_cc0.h"
#include "game/world.h"

namespace orv {

namespace {

constexpr float STREET_LEN = 190.0f;
constexpr float GROUND_SIZE = 320.0f;   // the soil square under the street
constexpr float GROUND_REACH = 400.0f;  // half the size of the square with its skirt

std::shared_ptr<SurfaceMaterial> plain(const char* name, const Color& c, float roughness) {
    auto m = std::make_shared<SurfaceMaterial>(name);
    m->albedo = c;
    m->roughness = roughness;
    m->metallic = 0.0f;
    return m;
}

std::shared_ptr<SurfaceMaterial> library_copy(const char* name) {
    return CC0Materials::get_material(name)->duplicate_as<SurfaceMaterial>();
}

std::string texture_text(const std::shared_ptr<Texture>& t) {
    if (!t) return "null";
    return t->path().empty() ? "texture" : t->path();
}

const char* pixel_format_name(int channels) {
    switch (channels) {
        case 1:
            return "L8";
        case 2:
            return "LA8";
        case 3:
            return "RGB8";
        default:
            return "RGBA8";
    }
}

// A flat, upward-facing piece lying on the road, casting no shadow.
MeshInstance* add_flat(World& w, const char* name, const Vec2& size, const Vec3& pos,
                       const std::shared_ptr<Material>& mat) {
    auto inst = std::make_unique<MeshInstance>(name, make_plane(size, 0, 0, mat));
    inst->set_position(pos);
    inst->shadow_casting = ShadowCasting::Off;
    return w.add(std::move(inst));
}

}  // namespace

MeshInstance* World::_box(const Vec3& size, const Vec3& pos, const std::string& mat_name) {
    std::shared_ptr<Material> mat;
    if (!mat_name.empty()) mat = CC0Materials::get_material(mat_name);
    auto inst =
        std::make_unique<MeshInstance>(mat_name.empty() ? "Box" : mat_name, make_box(size, mat));
    inst->set_position(pos);
    return add(std::move(inst));
}

void World::_ground() {
    auto soil = library_copy("Soil");
    soil->roughness_texture = nullptr;
    soil->roughness = 0.97f;
    soil->metallic = 0.0f;
    soil->specular = 0.15f;
    soil->uv_scale = Vec3(0.06f);  // one repeat every 16.7 m
    soil->triplanar = true;

    // The 320 m square, and around it a skirt of the same soil out to where no camera on the
    // street sees it before its view distance ends (at most 220 m, from up to about 100 m
    // along the street): the ground then always reaches the point where surfaces fade into
    // the sky, and its edge is never seen.
    auto mesh = make_plane({GROUND_SIZE, GROUND_SIZE}, 0, 0, soil);
    const float in = GROUND_SIZE / 2, out = GROUND_REACH;
    const struct {
        Vec2 size, centre;
    } skirt[4] = {
        {{2 * out, out - in}, {0.0f, (in + out) / 2}},
        {{2 * out, out - in}, {0.0f, -(in + out) / 2}},
        {{out - in, 2 * in}, {(in + out) / 2, 0.0f}},
        {{out - in, 2 * in}, {-(in + out) / 2, 0.0f}},
    };
    Surface ring;
    for (const auto& part : skirt) {
        Surface s = plane_surface(part.size);
        const uint32_t base = uint32_t(ring.positions.size());
        for (const Vec3& p : s.positions)
            ring.positions.push_back(p + Vec3(part.centre.x, 0.0f, part.centre.y));
        ring.normals.insert(ring.normals.end(), s.normals.begin(), s.normals.end());
        ring.uvs.insert(ring.uvs.end(), s.uvs.begin(), s.uvs.end());
        for (size_t t = 0; t < s.triangle_count(); ++t)
            for (int c = 0; c < 3; ++c) ring.indices.push_back(base + s.corner(t, c));
    }
    ring.material = soil;
    ring.name = "GroundSkirt";
    mesh->add_surface(std::move(ring));
    add(std::make_unique<MeshInstance>("Ground", std::move(mesh)));
    log_out("[demo] ground matte: rough=" + fmt_float(soil->roughness) +
            " metallic=" + fmt_float(soil->metallic) + " specular=" + fmt_float(soil->specular) +
            " rough_tex=" + fmt_bool(soil->roughness_texture != nullptr));
}

void World::_street() {
    // 1. The road, first with the shared asphalt, then with its own coarser copy.
    MeshInstance* road = _box({13.0f, 0.06f, STREET_LEN}, {0.0f, 0.03f, 0.0f}, "Asphalt");
    road->set_name("Road");
    auto asphalt = library_copy("Asphalt");
    asphalt->uv_scale = Vec3(0.12f);  // one repeat every 8.3 m
    road->material_override = asphalt;

    // 2. What the road ended up with.
    log_out("[demo] asphalt albedo_tex=" + texture_text(asphalt->albedo_texture) +
            " normal=" + texture_text(asphalt->normal_texture) +
            " rough=" + texture_text(asphalt->roughness_texture) + " albedo_color=" +
            strprintf("(%s, %s, %s, %s)", fmt_float(asphalt->albedo.r).c_str(),
                      fmt_float(asphalt->albedo.g).c_str(), fmt_float(asphalt->albedo.b).c_str(),
                      fmt_float(asphalt->albedo.a).c_str()) +
            " triplanar=" + fmt_bool(asphalt->triplanar) + " scale=" + fmt_vec3(asphalt->uv_scale));

    // 3. Colour check of the asphalt image: the mean of every 64th pixel in both directions.
    const std::shared_ptr<Texture>& tex = asphalt->albedo_texture;
    if (!tex || tex->pixels().empty()) {
        log_out("[demo] asphalt tex image NULL");
    } else {
        Vec3 sum(0.0f);
        int n = 0;
        for (int y = 0; y < tex->height(); y += 64) {
            for (int x = 0; x < tex->width(); x += 64) {
                Vec4 t = tex->texel(x, y);
                // Grey images carry their value in the first channel only.
                sum += tex->channels() <= 2 ? Vec3(t.x) : Vec3(t.x, t.y, t.z);
                ++n;
            }
        }
        Vec3 mean = sum / float(n);
        log_out(strprintf("[demo] asphalt tex format=%s size=%dx%d mean=",
                          pixel_format_name(tex->channels()), tex->width(), tex->height()) +
                fmt_vec3_step(mean, 0.001));
    }

    // 4. Sidewalk and kerb copies.
    auto sidewalk = library_copy("Sidewalk");
    sidewalk->uv_scale = Vec3(0.45f);
    sidewalk->triplanar = true;
    auto kerb = library_copy("Concrete");
    kerb->uv_scale = Vec3(0.9f);
    kerb->triplanar = true;

    // 5. Each side: sidewalk, then kerb.
    for (float s : {-1.0f, 1.0f}) {
        MeshInstance* walk = _box({2.5f, 0.15f, STREET_LEN}, {s * 7.75f, 0.075f, 0.0f}, "Sidewalk");
        walk->set_name(s < 0 ? "SidewalkLeft" : "SidewalkRight");
        walk->material_override = sidewalk;
        MeshInstance* k = _box({0.12f, 0.16f, STREET_LEN}, {s * 6.56f, 0.08f, 0.0f}, "Concrete");
        k->set_name(s < 0 ? "KerbLeft" : "KerbRight");
        k->material_override = kerb;
    }

    // 6. Centre line: each dash centred on the running z.
    auto dash = plain("Dash", Color(0.92f, 0.92f, 0.86f), 0.85f);
    Rng rng(991);
    double z = -92.0;
    while (z < 92.0) {
        double len = rng.randf_range(2.0, 3.4);
        MeshInstance* d = _box({0.09f, 0.02f, float(len)}, {0.0f, 0.09f, float(z)}, "");
        d->set_name("Dash");
        d->material_override = dash;
        d->shadow_casting = ShadowCasting::Off;
        double gap = rng.randf_range(5.0, 9.0);
        z += len + gap;
    }
}

void World::_road_wear() {
    Rng rng(7731);
    auto stain = plain("Stain", Color(0.045f, 0.042f, 0.04f), 0.9f);
    auto track = plain("Track", Color(0.085f, 0.08f, 0.076f), 0.75f);

    for (int i = 0; i < 14; ++i) {
        double sx = rng.randf_range(0.8, 3.2);
        double sz = rng.randf_range(1.0, 4.5);
        double x = rng.randf_range(-5.6, 5.6);
        double z = rng.randf_range(-90.0, 92.0);
        // 2 mm above the road, over the tracks.
        add_flat(*this, "Stain", {float(sx), float(sz)}, {float(x), 0.062f, float(z)}, stain);
    }

    for (double s : {-1.0, 1.0}) {
        double start = -88.0;
        while (start < 92.0) {
            double len = rng.randf_range(18.0, 38.0);
            double j = rng.randf_range(-0.12, 0.12);
            add_flat(*this, "Track", {0.26f, float(len)},
                     {float(s * 1.65 + j), 0.061f, float(start + len / 2.0)}, track);
            double gap = rng.randf_range(6.0, 16.0);
            start += len + gap;
        }
    }
    log_err("[demo] road wear quads added");
}

}  // namespace orv
