// Stage 6: the street-front buildings, their nine detail batches and the backdrop row.
#include "game/buildings.h"

#include <algorithm>
#include <cmath>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/io/gltf_scene.h"
#include "engine/io/paths.h"
#include "engine/io/texture_file.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"
#include "game/materials_cc0.h"
#include "game/movement.h"
#include "game/world.h"

namespace orv {

namespace {

// A unit primitive stretched to `size` and centred on `centre`.
Transform stretched(const Vec3& centre, const Vec3& size) {
    return Transform(
        Mat3(glm::vec3(size.x, 0, 0), glm::vec3(0, size.y, 0), glm::vec3(0, 0, size.z)), centre);
}

std::shared_ptr<SurfaceMaterial> plain(const Color& c, float roughness, float metallic = 0.0f) {
    auto m = std::make_shared<SurfaceMaterial>();
    m->albedo = c;
    m->roughness = roughness;
    m->metallic = metallic;
    return m;
}

std::string kit_path(const char* name) {
    return std::string("assets/kit/") + name + ".glb";
}

// A kit mesh, or null. A missing file is left out quietly (the street cycles over the
// others); a damaged one gets the loader's own warning.
std::shared_ptr<Mesh> load_kit(const char* name) {
    const std::string path = kit_path(name);
    if (!resource_exists(path)) return nullptr;
    auto mesh = load_mesh(path);
    if (mesh && mesh->vertex_count() == 0) return nullptr;
    return mesh;
}

// A wall image as read from its file, without a mip chain of our own (the renderer makes
// one). Decoding a 512 px image takes several milliseconds, so one that the boot's package
// has already decoded, with its chain, is taken as it is rather than read a second time.
std::shared_ptr<Texture> wall_texture(const std::string& path, bool srgb) {
    const TextureLoad decoded{.srgb = srgb, .mipmaps = true, .quiet = true};
    if (texture_cached(path, decoded)) return load_texture(path, decoded);
    return load_texture(path, {.srgb = srgb, .mipmaps = false, .quiet = true});
}

// Window, sill and frame sizes on the street face (across, height, along); the end face
// swaps across and along.
const Vec3 FRAME_SIZE{0.05f, 1.4f, 1.14f};
const Vec3 GLASS_SIZE{0.03f, 1.32f, 1.06f};
const Vec3 SILL_SIZE{0.12f, 0.06f, 1.24f};
Vec3 end_size(const Vec3& street) {
    return Vec3(street.z, street.y, street.x);
}

// A window frame: the outer size of the frame box with an opening the size of the glass
// through it, so the pane, which sits a little behind the frame's front, shows. `across` is
// the axis that points out of the wall (0: x, 2: z).
std::shared_ptr<Mesh> window_frame(const Vec3& outer, const Vec3& opening, int across) {
    const int along = across == 0 ? 2 : 0;
    const float bar_side = (outer[along] - opening[along]) / 2;
    const float bar_top = (outer.y - opening.y) / 2;
    struct Bar {
        Vec3 size, centre;
    };
    std::vector<Bar> bars;
    Vec3 side = outer, top = outer;
    side[along] = bar_side;
    top.y = bar_top;
    top[along] = opening[along];
    Vec3 c(0.0f);
    c[along] = (outer[along] - bar_side) / 2;
    bars.push_back({side, c});
    c[along] = -c[along];
    bars.push_back({side, c});
    bars.push_back({top, Vec3(0.0f, (outer.y - bar_top) / 2, 0.0f)});
    bars.push_back({top, Vec3(0.0f, -(outer.y - bar_top) / 2, 0.0f)});
    Surface all;
    for (const Bar& b : bars) {
        Surface s = box_surface(b.size);
        const uint32_t base = uint32_t(all.positions.size());
        for (Vec3 p : s.positions) all.positions.push_back(p + b.centre);
        all.normals.insert(all.normals.end(), s.normals.begin(), s.normals.end());
        all.uvs.insert(all.uvs.end(), s.uvs.begin(), s.uvs.end());
        for (size_t t = 0; t < s.triangle_count(); ++t)
            for (int c = 0; c < 3; ++c) all.indices.push_back(base + s.corner(t, c));
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(all));
    return mesh;
}

// The parts of a rectangle left and right of the street (|x| >= STREET_EDGE_X). The backdrop
// bodies are deep enough to reach past z = -96 over the road; solid there, they would stop
// the car short of the wrap.
std::vector<Footprint> outside_street(const Footprint& f) {
    std::vector<Footprint> parts;
    const double x0 = f.x, x1 = f.x + f.width;
    if (x0 < -STREET_EDGE_X) parts.push_back({x0, f.z, std::min(x1, -STREET_EDGE_X) - x0, f.depth});
    if (x1 > STREET_EDGE_X) {
        const double from = std::max(x0, STREET_EDGE_X);
        parts.push_back({from, f.z, x1 - from, f.depth});
    }
    return parts;
}

// A building body's ground rectangle as a static footprint.
void add_ground(World& w, const Footprint& g) {
    w._add_blocker(Vec3(float(g.x + g.width / 2), 0.0f, float(g.z + g.depth / 2)), g.width / 2,
                   g.depth / 2);
}

}  // namespace

// The ground-floor band: 0.26 m thick, centred 0.14 m out from the street face.
constexpr double BAND_OUT = 0.14;
constexpr double BAND_THICK = 0.26;
// The plinth strips stand just in front of the ground-floor band, which would hide them at
// the wall's own face.
constexpr double PLINTH_OUT = BAND_OUT + BAND_THICK / 2 + 0.02;

Footprint StreetBuilding::ground() const {
    Footprint f = footprint_around(xc, z + centre.z, half_x, half_z);
    const double reach = BAND_OUT + BAND_THICK / 2;
    if (side > 0) f.x -= reach;  // the street face is the body's low-x side
    f.width += reach;
    return f;
}

std::vector<double> window_rows(double height) {
    std::vector<double> rows;
    // Each row from its index, so no rounding accumulates up a tall facade.
    for (int i = 0;; ++i) {
        double y = 4.4 + 3.1 * i;
        if (!(y < height - 1.6)) break;
        rows.push_back(y);
    }
    return rows;
}

std::vector<double> window_columns(double first, double limit) {
    std::vector<double> cols;
    for (int i = 0;; ++i) {
        double c = first + 2.4 * i;
        if (!(c < limit)) break;
        cols.push_back(c);
    }
    return cols;
}

StreetFrontPlan plan_street_front(const std::vector<Aabb>& kit_bounds,
                                  const std::function<bool(double, double)>& reserved, bool noao) {
    StreetFrontPlan plan;
    if (kit_bounds.empty()) return plan;
    auto& L = plan.lists;
    auto put = [&](DetailList l, const Transform& t) { L[size_t(l)].push_back(t); };
    const int n = int(kit_bounds.size());

    Rng rng(1207);
    int k = 0;
    for (double z = -84.0; z < 90.0;) {
        plan.rows.push_back(z);
        for (double s : {-1.0, 1.0}) {
            // A reserved side draws nothing: the next building takes the next index.
            if (reserved && reserved(s, z)) continue;
            StreetBuilding b;
            b.k = k;
            b.side = s;
            b.z = z;
            b.mesh = k % n;
            b.kind = STREET_WALL_KINDS[k % 7];
            b.tint = 0.84 + 0.22 * double(k % 7) / 7.0;
            b.ao = std::fabs(z - 96.0) < 50.0 && !noao;

            const Aabb& A = kit_bounds[size_t(b.mesh)];
            b.height = rng.randf_range(10.0, 17.0);
            const double H = b.height;
            b.scale = H / std::max(double(A.size.y), 1.0);
            b.half_x = b.scale * A.size.x / 2.0;
            b.half_z = b.scale * A.size.z / 2.0;
            b.centre = Vec3(float(b.scale)) * A.center();
            b.setback = rng.randf_range(0.0, 2.4);
            b.xc = s * (9.6 + b.half_x + b.setback);
            b.x_f = s * (9.6 + b.setback);
            b.z_end = z + b.centre.z + b.half_z;
            b.origin = Vec3(float(b.xc - b.centre.x), 0.0f, float(z));

            // A point `o` metres out from the street face.
            auto out_x = [&](double o) { return float(b.x_f - s * o); };
            const float fz = float(z);
            const std::vector<double> rows = window_rows(H);

            // End face: frame, sill, glass at every grid point.
            const std::vector<double> ex =
                window_columns(b.xc - b.half_x + 1.3, b.xc + b.half_x - 1.0);
            const float ze = float(b.z_end);
            for (double y : rows)
                for (double x : ex) {
                    put(DetailList::EndFrames,
                        Transform::translated({float(x), float(y), ze + 0.015f}));
                    put(DetailList::EndSills,
                        Transform::translated({float(x), float(y - 0.72), ze + 0.04f}));
                    put(DetailList::EndGlass,
                        Transform::translated({float(x), float(y), ze + 0.005f}));
                }
            b.end_windows = int(rows.size() * ex.size());

            put(DetailList::ConcreteDetails, stretched({out_x(0.17), float(H + 0.27), fz},
                                                       {0.34f, 0.55f, float(1.92 * b.half_z)}));

            b.tanks = int(rng.randi_range(1, 3));
            for (int t = 0; t < b.tanks; ++t) {
                double r = rng.randf_range(0.42, 0.62);
                double tx = b.xc + rng.randf_range(-0.55 * b.half_x, 0.55 * b.half_x);
                double tz = z + rng.randf_range(-0.55 * b.half_z, 0.55 * b.half_z);
                double hs = rng.randf_range(1.0, 1.7);
                put(DetailList::Tanks, stretched({float(tx), float(H + 0.55 * r), float(tz)},
                                                 {float(r), float(hs), float(r)}));
            }

            b.units = int(rng.randi_range(0, 3));
            for (int u = 0; u < b.units; ++u) {
                double ay = rng.randf_range(3.4, std::max(4.0, H - 2.0));
                double az = z + rng.randf_range(-0.8 * b.half_z, 0.8 * b.half_z);
                put(DetailList::MetalDetails,
                    stretched({out_x(0.18), float(ay), float(az)}, {0.34f, 0.46f, 0.64f}));
            }

            b.balcony = rng.randf() < 0.34;
            if (b.balcony) {
                double by = rng.randf_range(5.2, std::max(6.0, H - 3.0));
                double bz = z + rng.randf_range(-0.5 * b.half_z, 0.5 * b.half_z);
                put(DetailList::ConcreteDetails,
                    stretched({out_x(0.48), float(by - 0.75), float(bz)}, {0.95f, 0.14f, 1.95f}));
                put(DetailList::MetalDetails,
                    stretched({out_x(0.94), float(by - 0.28), float(bz)}, {0.06f, 0.92f, 1.95f}));
            }

            // Street face: frame, sill, glass at every grid point.
            const std::vector<double> wz = window_columns(z - b.half_z + 1.4, z + b.half_z - 1.0);
            for (double y : rows)
                for (double c : wz) {
                    put(DetailList::StreetFrames,
                        Transform::translated({out_x(0.015), float(y), float(c)}));
                    put(DetailList::StreetSills,
                        Transform::translated({out_x(0.04), float(y - 0.72), float(c)}));
                    put(DetailList::StreetGlass,
                        Transform::translated({out_x(0.005), float(y), float(c)}));
                }
            b.street_windows = int(rows.size() * wz.size());

            plan.buildings.push_back(b);
            ++k;
        }
        // Once per row, even when both sides were skipped.
        z += rng.randf_range(15.0, 21.0);
    }
    return plan;
}

std::vector<BackdropBuilding> plan_backdrop(const std::array<std::optional<Aabb>, 5>& kit_bounds) {
    std::vector<BackdropBuilding> row;
    Rng rng(4411);
    int k = 0;
    for (double x = -48.0; x < 48.0;) {
        const int m = k % 5;
        if (!kit_bounds[size_t(m)]) break;  // the row simply ends at a missing mesh
        const Aabb& A = *kit_bounds[size_t(m)];
        BackdropBuilding b;
        b.k = k;
        b.mesh = m;
        b.kind = BACKDROP_WALL_KINDS[k % 3];
        b.tint = 0.85 + 0.2 * double(k % 5) / 5.0;
        b.height = rng.randf_range(13.0, 21.0);
        b.scale = b.height / std::max(double(A.size.y), 1.0);
        b.origin = Vec3(float(x), 0.0f, -104.0f);
        const Vec3 c = A.center();
        b.ground =
            outside_street(footprint_around(x + b.scale * c.x, -104.0 + b.scale * c.z,
                                            b.scale * A.size.x / 2.0, b.scale * A.size.z / 2.0));
        row.push_back(b);
        x += std::max(0.9 * b.scale * A.size.x, 6.0);
        ++k;
    }
    return row;
}

// --- the World's side ---------------------------------------------------------------------

bool World::_lib_reserved(double sgn, double z) const {
    for (const LibrarySlot& slot : _lib_slots) {
        if (std::fabs(slot.side - sgn) > 0.5) continue;
        if (std::fabs(z - slot.z) < slot.w * 0.5 + 9.0) return true;
    }
    return false;
}

std::shared_ptr<SurfaceMaterial> World::_wall_mat(const std::string& kind, double tint,
                                                  bool with_ao) {
    const std::string key = with_ao ? kind + "_ao" : kind;
    auto it = _wall_cache.find(key);
    if (it == _wall_cache.end()) {
        auto proto = std::make_shared<SurfaceMaterial>("wall_" + key);
        const std::string base = "assets/tex/wall/" + kind;
        proto->albedo_texture = wall_texture(base + ".png", true);
        if (with_ao) {
            if (auto ao = wall_texture(base + "_ao.png", false)) {
                proto->ao_enabled = true;
                proto->ao_texture = std::move(ao);
                proto->ao_channel = TextureChannel::Grey;
                proto->ao_light_affect = 0.55f;
            }
        }
        proto->roughness = 0.88f;
        proto->metallic = 0.0f;
        // The wall pattern repeats every 2 m whatever the body's scale.
        proto->triplanar = true;
        proto->uv_scale = Vec3(0.5f);
        proto->filter = TextureFilter::LinearMipmap;
        it = _wall_cache.emplace(key, proto).first;
    }
    auto mat = it->second->duplicate_as<SurfaceMaterial>();
    const float t = float(tint);
    mat->albedo = Color(t, 0.99f * t, 0.95f * t, 1.0f);
    return mat;
}

void World::_buildings() {
    std::vector<std::shared_ptr<Mesh>> kit;
    std::vector<Aabb> bounds;
    for (const char* name : KIT_NAMES) {
        if (auto m = load_kit(name)) {
            kit.push_back(m);
            bounds.push_back(m->aabb());
        }
    }
    if (kit.empty()) {
        log_warning("no kit buildings");
        return;
    }

    const bool noao = switches.noao;
    StreetFrontPlan plan = plan_street_front(
        bounds, [this](double s, double z) { return _lib_reserved(s, z); }, noao);

    auto frame_mat = plain({0.33f, 0.33f, 0.31f}, 0.8f);
    auto glass_mat = plain({0.1f, 0.12f, 0.15f}, 0.12f, 0.55f);
    auto sill_mat = plain({0.62f, 0.6f, 0.56f}, 0.9f);
    auto concrete_mat = plain({0.56f, 0.55f, 0.52f}, 0.92f);
    auto metal_mat = plain({0.36f, 0.37f, 0.38f}, 0.55f);
    auto tank_mat = plain({0.23f, 0.24f, 0.25f}, 0.8f);

    for (const StreetBuilding& b : plan.buildings) {
        const std::string tag = std::to_string(b.k);
        auto out_x = [&](double o) { return float(b.x_f - b.side * o); };

        auto* body = emplace_child<MeshInstance>("Building_" + tag, kit[size_t(b.mesh)]);
        body->material_override = _wall_mat(b.kind, b.tint, b.ao);
        body->set_transform(Transform(Mat3(float(b.scale)), b.origin));
        // Solid: the car stops against the facade as it does against a library building.
        add_ground(*this, b.ground());

        auto* band = emplace_child<MeshInstance>(
            "Band_" + tag, make_box({float(BAND_THICK), 3.2f, float(1.84 * b.half_z)}));
        band->material_override = CC0Materials::get_material(b.k % 2 == 0 ? "Brick" : "Concrete");
        band->set_position({out_x(BAND_OUT), 1.6f, float(b.z)});

        // The three strips share one mesh but each has its own material.
        auto strip = make_box({0.03f, 0.42f, float(1.9 * b.half_z)});
        const float shades[3] = {0.16f, 0.26f, 0.38f};
        const float heights[3] = {0.21f, 0.63f, 1.05f};
        for (int i = 0; i < 3; ++i) {
            auto* p = emplace_child<MeshInstance>("Plinth_" + tag + "_" + std::to_string(i), strip);
            const float g = shades[i];
            p->material_override = plain({g, 0.98f * g, 0.94f * g}, 0.95f);
            p->shadow_casting = ShadowCasting::Off;
            p->set_position({out_x(PLINTH_OUT), heights[i], float(b.z)});
        }
    }

    auto unit_box = make_box(Vec3(1.0f));
    auto unit_cyl = make_cylinder({.top_radius = 0.5f,
                                   .bottom_radius = 0.5f,
                                   .height = 1.0f,
                                   .radial_segments = 12,
                                   .rings = 0});
    struct BatchDef {
        const char* name;
        DetailList list;
        std::shared_ptr<Mesh> mesh;
        std::shared_ptr<SurfaceMaterial> mat;
        bool shadows;
    };
    auto batch = [&](const BatchDef& def) {
        const auto& xf = plan.list(def.list);
        if (xf.empty()) return;
        auto* node = emplace_child<InstancedBatch>(def.name, def.mesh);
        node->material_override = def.mat;
        node->shadow_casting = def.shadows ? ShadowCasting::On : ShadowCasting::Off;
        node->set_instances(xf);
    };
    batch({"StreetFrames", DetailList::StreetFrames, window_frame(FRAME_SIZE, GLASS_SIZE, 0),
           frame_mat, false});
    batch({"StreetSills", DetailList::StreetSills, make_box(SILL_SIZE), sill_mat, false});
    batch({"EndSills", DetailList::EndSills, make_box(end_size(SILL_SIZE)), sill_mat, false});
    batch({"EndFrames", DetailList::EndFrames,
           window_frame(end_size(FRAME_SIZE), end_size(GLASS_SIZE), 2), frame_mat, false});
    batch({"EndGlass", DetailList::EndGlass, make_box(end_size(GLASS_SIZE)), glass_mat, false});
    batch({"ConcreteDetails", DetailList::ConcreteDetails, unit_box, concrete_mat, true});
    batch({"MetalDetails", DetailList::MetalDetails, unit_box, metal_mat, false});
    batch({"Tanks", DetailList::Tanks, unit_cyl, tank_mat, true});

    log_err(strprintf("[demo] roof/facade clutter: parapets+balconies=%zu ac+rails=%zu tanks=%zu",
                      plan.list(DetailList::ConcreteDetails).size(),
                      plan.list(DetailList::MetalDetails).size(),
                      plan.list(DetailList::Tanks).size()));
    const size_t panes = plan.list(DetailList::StreetGlass).size();
    if (panes > 0) {
        batch({"StreetGlass", DetailList::StreetGlass, make_box(GLASS_SIZE), glass_mat, false});
        log_err(strprintf("[demo] windows=%zu buildings=%zu", panes, plan.buildings.size()));
    }
    _backdrop();
}

void World::_backdrop() {
    // Every name is tried again, whether or not it loaded for the street front.
    std::array<std::shared_ptr<Mesh>, 5> kit;
    std::array<std::optional<Aabb>, 5> bounds;
    for (size_t i = 0; i < kit.size(); ++i) {
        kit[i] = load_kit(KIT_NAMES[i]);
        if (kit[i]) bounds[i] = kit[i]->aabb();
    }
    for (const BackdropBuilding& b : plan_backdrop(bounds)) {
        auto* body =
            emplace_child<MeshInstance>("Backdrop_" + std::to_string(b.k), kit[size_t(b.mesh)]);
        body->material_override = _wall_mat(b.kind, b.tint, false);
        body->shadow_casting = ShadowCasting::On;
        body->set_transform(Transform(Mat3(float(b.scale)), b.origin));
        for (const Footprint& g : b.ground) add_ground(*this, g);
    }
}

}  // namespace orv
