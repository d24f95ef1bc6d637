/*
 * Reads CSV text that lists simple shapes and turns it into a scene tree ready to draw. Loading
 * hands the whole text of a file to the parser, which stops with an error on a wrong header but
 * skips a bad row and goes on. The builder then walks the parsed objects in order, making one mesh
 * per mesh name and one material per material name. It relies on the parser's checks of shapes and
 * sizes and does not repeat them, so a list filled in by hand must meet the same rules.
 */
#include "engine/render/bench_scene.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/material/material.h"
#include "engine/mesh/primitives.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/environment_node.h"
#include "engine/scene/mesh_instance.h"

namespace orv {

namespace {

// Compared with the first line as a whole, so this text also fixes the column order. The cell
// numbers used in parse_bench_scene must change along with it.
const char* HEADER =
    "index,kind,mesh,shape,size_x,size_y,size_z,sides,material,srgb_r,srgb_g,srgb_b,roughness,"
    "pos_x,pos_y,pos_z";

// Cuts at each comma with no quoting, so a name cannot hold a comma. The last cell is added after
// the loop: "a,,b" gives three cells, the middle one empty, and "a," gives two.
std::vector<std::string> split_csv(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    for (char c : line) {
        if (c == ',') {
            out.push_back(cell);
            cell.clear();
        } else if (c != '\r') {
            cell += c;
        }
    }
    out.push_back(cell);
    return out;
}

// The text must be used up to its last character, so "1.5x" fails, and so do "inf" and an empty
// cell. strtod sets errno only on failure, hence the reset before the call. On failure out keeps
// its old value.
bool to_real(const std::string& s, float& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = float(v);
    return true;
}

// Takes 0 to 100000. The range is tested on the long, before narrowing, so the cast to int cannot
// overflow.
bool to_int(const std::string& s, int& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || end != s.c_str() + s.size() || v < 0 || v > 100000) return false;
    out = int(v);
    return true;
}

// Linear radiance values of the benchmark's look, as the sRGB colours the engine takes.
Color from_linear(float r, float g, float b) {
    return Color(linear_to_srgb(r), linear_to_srgb(g), linear_to_srgb(b));
}

}  // namespace

size_t BenchScene::mesh_count() const {
    std::set<std::string> s;
    for (const auto& o : objects) s.insert(o.mesh);
    return s.size();
}
size_t BenchScene::material_count() const {
    std::set<std::string> s;
    for (const auto& o : objects) s.insert(o.material);
    return s.size();
}
size_t BenchScene::pair_count() const {
    // Three rows (a, red), (a, red), (a, blue) give 2 pairs, though there is 1 mesh and there are
    // 2 materials.
    std::set<std::pair<std::string, std::string>> s;
    for (const auto& o : objects) s.insert({o.mesh, o.material});
    return s.size();
}

BenchScene parse_bench_scene(const std::string& text, const std::string& source) {
    BenchScene out;
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++line_no;
        // The file is read in binary, so lines ending in CR LF still carry the CR here, and the
        // header comparison would fail with it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!header) {
            // Blank lines before the header are passed over, but anything else ends the parse:
            // without the known column order no later row could be read.
            if (line != HEADER) {
                out.error = strprintf("%s: line %d is not the header line '%s'", source.c_str(),
                                      line_no, HEADER);
                return out;
            }
            header = true;
            continue;
        }
        auto cells = split_csv(line);
        auto skip = [&](const std::string& why) {
            log_warning(strprintf("%s: line %d skipped: %s", source.c_str(), line_no, why.c_str()));
            ++out.skipped_rows;
        };
        if (cells.size() != 16) {
            skip(strprintf("%zu columns instead of 16", cells.size()));
            continue;
        }
        BenchObject o;
        float f[11];
        // Column of each value in f: 0 to 2 are the size, 3 to 5 the colour, 6 the roughness and 7
        // to 9 the position. The assignments below depend on this order.
        const int real_cols[11] = {4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 0};
        bool ok = to_int(cells[0], o.index) && to_int(cells[7], o.sides);
        // Stays -1 when index or sides failed, which picks the message below. Sides must be a
        // whole number for boxes and planes too, although only cylinders use it.
        int bad = -1;
        for (int k = 0; k < 10 && ok; ++k)
            if (!to_real(cells[size_t(real_cols[k])], f[k])) {
                ok = false;
                bad = real_cols[k];
            }
        if (!ok) {
            skip(bad >= 0 ? "'" + cells[size_t(bad)] + "' is not a number"
                          : std::string("index or sides is not a whole number"));
            continue;
        }
        o.kind = cells[1];
        o.mesh = cells[2];
        o.shape = cells[3];
        o.material = cells[8];
        o.size = Vec3(f[0], f[1], f[2]);
        o.srgb = Vec3(f[3], f[4], f[5]);
        o.roughness = f[6];
        o.pos = Vec3(f[7], f[8], f[9]);
        if (o.mesh.empty() || o.material.empty()) {
            skip("no mesh or material name");
            continue;
        }
        // Box and cylinder need three positive sizes, so a cylinder row must fill size_z even
        // though the builder takes its radius from size_x. A plane's size_y is not looked at.
        if (o.shape == "box" || o.shape == "cylinder") {
            if (!(o.size.x > 0 && o.size.y > 0 && o.size.z > 0)) {
                skip("sizes must be positive");
                continue;
            }
            if (o.shape == "cylinder" && o.sides < 3) {
                skip("a cylinder needs at least 3 sides");
                continue;
            }
        } else if (o.shape == "plane") {
            if (!(o.size.x > 0 && o.size.z > 0)) {
                skip("sizes must be positive");
                continue;
            }
        } else {
            skip("unknown shape '" + o.shape + "'");
            continue;
        }
        out.objects.push_back(std::move(o));
    }
    // No header here means the text had nothing but blank lines. A good header whose rows were all
    // skipped ends in the second message, with skipped_rows telling how many there were.
    if (!header)
        out.error = source + ": empty file (no header line)";
    else if (out.objects.empty())
        out.error = source + ": no objects";
    return out;
}

BenchScene load_bench_scene(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        BenchScene out;
        out.error = "cannot read " + path;
        return out;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return parse_bench_scene(ss.str(), path);
}

// The returned root holds the whole tree; the bare pointers from emplace_child serve here only to
// fill the nodes in.
std::unique_ptr<SpatialNode> build_bench_scene(const BenchScene& scene, int shadow_splits) {
    auto root = std::make_unique<SpatialNode>("BenchScene");

    auto* env_node = root->emplace_child<EnvironmentNode>("Environment");
    Environment& env = env_node->environment;
    env.background = Background::Sky;
    env.sky.horizon_color = from_linear(0.74f, 0.8f, 0.87f);
    env.sky.top_color = from_linear(0.33f, 0.52f, 0.84f);
    env.sky.ground_horizon_color = env.sky.horizon_color;
    env.sky.ground_bottom_color = env.sky.horizon_color;
    env.sky.sky_curve = 0.5f;
    env.sky.sun_angle_max_deg = 0.01f;
    env.ambient_source = AmbientSource::Color;
    env.ambient_color = from_linear(0.74f, 0.8f, 0.87f);
    env.ambient_energy = 0.35f;
    env.fog_enabled = true;
    env.fog_density = 0.0034f;
    env.fog_light_color = from_linear(0.74f, 0.8f, 0.87f);
    env.fog_aerial_perspective = 0.0f;
    env.fog_sky_affect = 0.0f;
    env.tonemap = Tonemap::Aces;
    env.exposure = 1.0f;

    auto* cam = root->emplace_child<Camera>("Camera");
    cam->fov_deg = 62.0f;
    cam->near = 0.05f;
    cam->far = 140.0f;
    cam->set_position({0.0f, 3.46f, 48.0f});
    // The target is 25 units ahead along -z and 2.1 lower, so the view tips down by about 4.8
    // degrees.
    cam->look_at({0.0f, 1.36f, 23.0f});
    cam->make_current();

    auto* key = root->emplace_child<DirectionalLight>("Key");
    key->set_transform(Transform().looking_at(Vec3(-0.7094f, -0.5f, -0.4967f)));
    key->color = from_linear(1.0f, 0.93f, 0.82f);
    key->energy = 1.0f;
    key->shadow_enabled = true;
    key->shadow_splits = shadow_splits;
    key->shadow_max_distance = 45.0f;
    // The first fraction is 12 over the same 45 as shadow_max_distance, so it comes to 12, and the
    // others to 22.5 and 33.75. Changing only the distance would shift all three.
    key->split_fractions = {12.0f / 45.0f, 0.5f, 0.75f};
    key->shadow_blur = 1.0f;

    auto* fill = root->emplace_child<DirectionalLight>("Fill");
    fill->set_transform(Transform().looking_at(Vec3(0.6097f, -0.6097f, 0.5081f)));
    fill->color = from_linear(0.6f, 0.7f, 0.9f);
    fill->energy = 0.3f;

    std::map<std::string, std::shared_ptr<Mesh>> meshes;
    std::map<std::string, std::shared_ptr<Material>> materials;
    for (const BenchObject& o : scene.objects) {
        // A reference into the map, so filling it also stores the mesh for later rows. The first
        // row to use a name decides shape, size and sides; later rows with that name get the same
        // mesh whatever sizes they give.
        auto& mesh = meshes[o.mesh];
        if (!mesh) {
            if (o.shape == "box") {
                mesh = make_box(o.size);
            } else if (o.shape == "cylinder") {
                CylinderShape c;
                c.top_radius = c.bottom_radius = o.size.x;
                c.height = o.size.y;
                c.radial_segments = o.sides;
                mesh = make_cylinder(c);
            } else {
                // Reached for each shape other than box and cylinder; the parser lets only "plane"
                // through to here.
                mesh = make_plane({o.size.x, o.size.z});
            }
            mesh->name = o.mesh;
        }
        // As with meshes, the first row naming a material sets its colour and roughness for all
        // the rows that share it.
        auto& mat = materials[o.material];
        if (!mat) {
            auto m = std::make_shared<SurfaceMaterial>(o.material);
            m->albedo = Color(o.srgb.x, o.srgb.y, o.srgb.z);
            m->roughness = o.roughness;
            m->metallic = 0.0f;
            m->specular = 0.5f;
            mat = m;
        }
        auto* mi =
            root->emplace_child<MeshInstance>(strprintf("%s_%d", o.kind.c_str(), o.index), mesh);
        // Set on the node and not on the mesh, because objects that share one mesh may name
        // different materials.
        mi->material_override = mat;
        mi->set_position(o.pos);
    }
    return root;
}

}  // namespace orv
