// Stage 6 on a World: the generated street's nodes, batches and log lines, the wall-material
// cache, NOAO, and the stage with kit meshes and wall images missing or damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/io/gltf_scene.h"
#include "engine/io/texture_file.h"
#include "engine/scene/instanced_batch.h"
#include "engine/scene/mesh_instance.h"
#include "game/buildings.h"
#include "game/materials_cc0.h"
#include "game/world.h"
#include "tests/game/scenery_fixture.h"

namespace orv {
namespace {

using orv_test::generated_root;
using orv_test::RootScope;
using orv_test::TempRoot;

// Searching backwards from position 0 can match only at the very start, so a prefix further inside
// the name does not count.
bool starts_with(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}

// Looks at direct children only and keeps their order, which the tests rely on when they index the
// result by building number. A child whose name fits but whose type is not T is left out without a
// failure. The pointers stay owned by the World and must not outlive it.
template <class T>
std::vector<T*> children_named(const World& w, const char* prefix) {
    std::vector<T*> out;
    for (const auto& c : w.children())
        if (starts_with(c->name(), prefix))
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

// Clears NOAO before and after each test, so neither the caller's environment nor an earlier test
// can switch occlusion off. A test that wants it set must do so before calling build().
class BuildingsWorld : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("NOAO"); }
    void TearDown() override { unsetenv("NOAO"); }

    // Runs stage 6 and keeps what it wrote to standard error.
    void build(World& w) {
        // The capture spans the stage alone, so err holds nothing from the World's construction.
        // Each call replaces the text of the one before.
        testing::internal::CaptureStderr();
        w._buildings();
        err = testing::internal::GetCapturedStderr();
    }
    std::string err;
};

// Builds the whole stage from real assets and checks that nodes, instance counts and log lines
// agree with each other.
TEST_F(BuildingsWorld, GeneratedStreet) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    World w;
    build(w);

    // The nine batches, in their order, and only the thick ones cast shadows.
    std::vector<std::string> names;
    size_t batches = 0;
    // The names are collected in child order, so comparing the list below also checks the order in
    // which the batches were added.
    for (const auto& c : w.children())
        if (auto* b = dynamic_cast<InstancedBatch*>(c.get())) {
            ++batches;
            names.push_back(b->name());
            bool casts = b->name() == "ConcreteDetails" || b->name() == "Tanks";
            EXPECT_EQ(b->shadow_casting, casts ? ShadowCasting::On : ShadowCasting::Off)
                << b->name();
            EXPECT_GT(b->instance_count(), 0u);
        }
    EXPECT_EQ(batches, 9u);
    EXPECT_EQ(names, (std::vector<std::string>{"StreetFrames", "StreetSills", "EndSills",
                                               "EndFrames", "EndGlass", "ConcreteDetails",
                                               "MetalDetails", "Tanks", "StreetGlass"}));

    auto bodies = children_named<MeshInstance>(w, "Building_");
    auto count = [&](const char* name) {
        return w.find_as<InstancedBatch>(name)->instance_count();
    };
    // The match holds iterators into err, not copies of the text, so err must stay unchanged while
    // m is read.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m,
                                  std::regex(R"(\[demo\] roof/facade clutter: parapets\+balconies=)"
                                             R"((\d+) ac\+rails=(\d+) tanks=(\d+)\n)")))
        << err;
    EXPECT_EQ(std::stoul(m[1]), count("ConcreteDetails"));
    EXPECT_EQ(std::stoul(m[2]), count("MetalDetails"));
    EXPECT_EQ(std::stoul(m[3]), count("Tanks"));
    // Each building draws one to three tanks, so there can never be fewer tanks than bodies.
    EXPECT_GE(std::stoul(m[3]), bodies.size());
    ASSERT_TRUE(
        std::regex_search(err, m, std::regex(R"(\[demo\] windows=(\d+) buildings=(\d+)\n)")))
        << err;
    EXPECT_EQ(std::stoul(m[1]), count("StreetGlass"));
    EXPECT_EQ(std::stoul(m[2]), bodies.size());
    // A window adds one frame and one pane together, so a difference here means a part was dropped
    // somewhere along the way.
    EXPECT_EQ(count("StreetGlass"), count("StreetFrames"));
    EXPECT_EQ(count("EndGlass"), count("EndSills"));

    // Bodies: their street faces 9.6 to 12 m out, each with its own wall material copy.
    ASSERT_GT(bodies.size(), 10u);
    // Collects the material pointers. insert() reports false for a pointer already present, which
    // catches two bodies sharing one material.
    std::set<const Material*> walls;
    for (MeshInstance* b : bodies) {
        Aabb box = b->world_aabb();
        // The distance from the road's centre line to the face nearest the road. On the left that
        // face is the box's largest x, so it is negated: a box from -20 to -10.5 gives 10.5. On
        // the right it is the smallest x as it stands.
        float face = b->position().x < 0 ? -box.end().x : box.position.x;
        // The bounds are the fixed 9.6 plus a drawn setback of 0 to 2.4, with a millimetre allowed
        // for float rounding.
        EXPECT_GE(face, 9.6f - 1e-3f) << b->name();
        EXPECT_LE(face, 12.0f + 1e-3f) << b->name();
        EXPECT_NEAR(box.position.y, 0.0f, 1e-4);
        EXPECT_GE(box.size.y, 10.0f - 1e-3f);
        EXPECT_LE(box.size.y, 17.0f + 1e-3f);
        EXPECT_TRUE(walls.insert(b->material_override.get()).second) << b->name();
        auto* wall = dynamic_cast<SurfaceMaterial*>(b->material_override.get());
        ASSERT_NE(wall, nullptr);
        EXPECT_TRUE(wall->triplanar);
        EXPECT_EQ(wall->uv_scale, Vec3(0.5f));
        ASSERT_NE(wall->albedo_texture, nullptr);
        EXPECT_FALSE(wall->albedo_texture->has_mipmaps());
        EXPECT_EQ(wall->ao_enabled, b->position().z > 46.0f) << b->name();
        // No body stands in a library slot's stretch.
        EXPECT_FALSE(w._lib_reserved(b->position().x < 0 ? -1.0 : 1.0, b->position().z));
    }
    // No body may hold a cached prototype itself, or tinting that body would also tint later
    // copies made from it.
    for (const auto& [key, proto] : w._wall_cache) EXPECT_EQ(walls.count(proto.get()), 0u) << key;
    // The key is the wall kind with "_ao" added when occlusion is asked for, so this shows that a
    // brick wall beyond z = 46 was built.
    EXPECT_TRUE(w._wall_cache.count("brick_ao"));

    // Bands share the library's materials, alternating; plinth strips have their own.
    auto bands = children_named<MeshInstance>(w, "Band_");
    ASSERT_EQ(bands.size(), bodies.size());
    // Compares pointers, not values: the bands must use the very objects the library hands out, so
    // editing a band's material would change its other users too.
    for (size_t k = 0; k < bands.size(); ++k)
        EXPECT_EQ(bands[k]->material_override,
                  CC0Materials::get_material(k % 2 == 0 ? "Brick" : "Concrete"));
    auto strips = children_named<MeshInstance>(w, "Plinth_");
    // Three strips for each body. Their materials are gathered in a set, and the set ends up as
    // large as the strip list only if no two strips share one.
    ASSERT_EQ(strips.size(), 3 * bodies.size());
    std::set<const Material*> strip_mats;
    for (MeshInstance* s : strips) {
        EXPECT_EQ(s->shadow_casting, ShadowCasting::Off);
        strip_mats.insert(s->material_override.get());
    }
    EXPECT_EQ(strip_mats.size(), strips.size());

    // The backdrop closes the -z end.
    auto backdrop = children_named<MeshInstance>(w, "Backdrop_");
    ASSERT_GT(backdrop.size(), 3u);
    EXPECT_EQ(backdrop[0]->position(), Vec3(-48.0f, 0.0f, -104.0f));
    for (MeshInstance* b : backdrop) {
        EXPECT_EQ(b->position().z, -104.0f);
        EXPECT_LT(b->position().x, 48.0f);
        EXPECT_EQ(b->shadow_casting, ShadowCasting::On);
        // Backdrop walls go without occlusion, whatever NOAO says.
        EXPECT_FALSE(dynamic_cast<SurfaceMaterial*>(b->material_override.get())->ao_enabled);
    }
}

TEST_F(BuildingsWorld, NoOcclusionWallsWithNoao) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    // Set before the World exists and the stage runs. The last argument replaces a value that is
    // already there.
    setenv("NOAO", "1", 1);
    World w;
    build(w);
    // Without this the loop below would pass on an empty cache and prove nothing.
    ASSERT_FALSE(w._wall_cache.empty());
    for (const auto& [key, proto] : w._wall_cache) {
        EXPECT_EQ(key.find("_ao"), std::string::npos) << key;
        EXPECT_FALSE(dynamic_cast<SurfaceMaterial*>(proto.get())->ao_enabled);
    }
}

// Follows one wall kind through the cache: the first request makes the prototype, and each request
// gets its own tinted copy that still shares the prototype's texture.
TEST_F(BuildingsWorld, WallMaterialsAreCopiesOfOnePrototypePerKey) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    World w;
    auto a = w._wall_mat("stone", 0.9);
    auto b = w._wall_mat("stone", 0.5);
    // Two tints of one kind leave a single entry, because the tint is applied to the copy and is
    // not part of the key.
    ASSERT_EQ(w._wall_cache.size(), 1u);
    auto proto = std::static_pointer_cast<SurfaceMaterial>(w._wall_cache.at("stone"));
    EXPECT_NE(a, b);
    EXPECT_NE(a, proto);
    EXPECT_EQ(a->albedo_texture, proto->albedo_texture);  // the image is read once
    // The tint is scaled per channel by 1, 0.99 and 0.95, which makes walls slightly warm: 0.9
    // gives 0.9, 0.891 and 0.855.
    EXPECT_NEAR(a->albedo.r, 0.9f, 1e-6);
    EXPECT_NEAR(a->albedo.g, 0.891f, 1e-6);
    EXPECT_NEAR(a->albedo.b, 0.855f, 1e-6);
    EXPECT_NEAR(b->albedo.r, 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(a->roughness, 0.88f);
    EXPECT_EQ(a->filter, TextureFilter::LinearMipmap);
    // Changing a copy changes neither the prototype nor the next copy.
    a->roughness = 0.1f;
    EXPECT_FLOAT_EQ(w._wall_mat("stone", 0.9)->roughness, 0.88f);

    // Asking for occlusion makes a second prototype under its own key, so the plain copies handed
    // out earlier stay without it.
    auto ao = w._wall_mat("stone", 0.9, true);
    EXPECT_EQ(w._wall_cache.size(), 2u);
    EXPECT_TRUE(ao->ao_enabled);
    ASSERT_NE(ao->ao_texture, nullptr);
    EXPECT_EQ(ao->ao_channel, TextureChannel::Grey);
    EXPECT_FLOAT_EQ(ao->ao_light_affect, 0.55f);
    // Occlusion values are plain factors, not colours, so decoding them as sRGB would shift them.
    EXPECT_FALSE(ao->ao_texture->is_srgb());
    EXPECT_FALSE(a->ao_enabled);
}

// A wall image the boot's package has already decoded (with its mip chain) is used as it
// is, not decoded a second time.
TEST_F(BuildingsWorld, WallImagesDecodedAheadAreTakenFromTheCache) {
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    // Must run before the wall material is requested. The pointer comparison below then shows that
    // the same decoded texture was used.
    auto ahead = load_texture("assets/tex/wall/plaster.png", {.srgb = true, .mipmaps = true});
    ASSERT_NE(ahead, nullptr);
    World w;
    auto m = w._wall_mat("plaster", 1.0, true);
    EXPECT_EQ(m->albedo_texture, ahead);
    ASSERT_NE(m->ao_texture, nullptr);
    EXPECT_FALSE(m->ao_texture->has_mipmaps());  // not decoded ahead: read as it is
}

// Covers both ways an image can fail: the brick files exist but cannot be decoded, and the stone
// files do not exist at all.
TEST_F(BuildingsWorld, MissingOrDamagedWallImagesLeaveThePlainTint) {
    TempRoot root;
    root.write("assets/tex/wall/brick.png", "not a png at all");
    // The length is given because a string built from the bare literal would end at the first zero
    // byte. The ten bytes are the eight of the PNG signature and two zeros, so the file looks like
    // a PNG but stops before its first chunk is complete.
    root.write("assets/tex/wall/brick_ao.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    RootScope scope(root.path);
    World w;
    // Read after the World is built, so only warnings from the material requests would count.
    const int warnings = warning_count();
    for (const char* kind : {"brick", "stone"}) {
        auto m = w._wall_mat(kind, 1.0, true);
        EXPECT_EQ(m->albedo_texture, nullptr) << kind;
        EXPECT_FALSE(m->ao_enabled) << kind;
        // With a tint of 1.0 the colour is just the three channel factors, unaffected by the
        // failed image.
        EXPECT_EQ(m->albedo, Color(1.0f, 0.99f, 0.95f, 1.0f));
    }
    EXPECT_EQ(warning_count(), warnings);  // no warning of its own
    // The prototype is stored under the occlusion key even though its image failed and occlusion
    // is off.
    EXPECT_TRUE(w._wall_cache.count("brick_ao"));
    EXPECT_TRUE(w._wall_cache.count("stone_ao"));
}

// An empty root leaves no mesh to place. The stage must then give one warning and stop before it
// adds a node, makes a wall material or prints its summary lines.
TEST_F(BuildingsWorld, NoKitMeshesBuildsNothing) {
    TempRoot root;
    RootScope scope(root.path);
    World w;
    const int warnings = warning_count();
    build(w);
    EXPECT_EQ(warning_count(), warnings + 1);
    EXPECT_NE(err.find("WARNING: no kit buildings"), std::string::npos) << err;
    EXPECT_EQ(err.find("[demo]"), std::string::npos) << err;
    EXPECT_EQ(w.child_count(), 0u);
    EXPECT_TRUE(w._wall_cache.empty());
}

// N02 is absent and N03 is unreadable, which leaves three usable meshes and shows how differently
// the street and the backdrop treat a gap.
TEST_F(BuildingsWorld, SomeKitMeshesMissingOrDamaged) {
    const std::string gen = generated_root();
    if (gen.empty()) GTEST_SKIP() << "no generated asset tree";
    TempRoot root;
    for (const char* n : {"building_N00", "building_N01", "building_N04"})
        root.copy_from(gen, std::string("assets/kit/") + n + ".glb");
    root.write("assets/kit/building_N03.glb", "glTF garbage");  // damaged: counts as missing
    RootScope scope(root.path);
    World w;
    build(w);
    EXPECT_NE(err.find("building_N03"), std::string::npos) << "the loader names the bad file";

    // Loaded while the same root is in force, so that the pointers can be compared with the meshes
    // the World placed.
    const std::shared_ptr<Mesh> kit[3] = {load_mesh("assets/kit/building_N00.glb"),
                                          load_mesh("assets/kit/building_N01.glb"),
                                          load_mesh("assets/kit/building_N04.glb")};
    auto bodies = children_named<MeshInstance>(w, "Building_");
    ASSERT_GT(bodies.size(), 3u);
    // The street cycles over the meshes that loaded, not over the five names: body 2 gets N04 and
    // body 3 starts again with N00.
    for (size_t k = 0; k < bodies.size(); ++k) EXPECT_EQ(bodies[k]->mesh, kit[k % 3]) << k;
    // No wall images in this root: plain tinted walls.
    EXPECT_EQ(dynamic_cast<SurfaceMaterial*>(bodies[0]->material_override.get())->albedo_texture,
              nullptr);
    // The backdrop stops quietly where it meets the first missing name, N02.
    auto backdrop = children_named<MeshInstance>(w, "Backdrop_");
    // The backdrop walks the names themselves, so it places N00 and N01 and ends at N02 without
    // ever reaching N04.
    ASSERT_EQ(backdrop.size(), 2u);
    EXPECT_EQ(backdrop[0]->mesh, kit[0]);
    EXPECT_EQ(backdrop[1]->mesh, kit[1]);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The highest point of a body's surface straight above or below (x, z), or -1e9.
float surface_top_at(const MeshInstance& body, float x, float z) {
    // Works by brute force: each triangle is moved to world space, flattened onto the ground plane
    // and tested against the point, and the highest hit is kept.
    const Transform t = body.global_transform();
    float top = -1e9f;
    for (const Surface& s : body.mesh->surfaces())
        for (size_t tri = 0; tri < s.triangle_count(); ++tri) {
            Vec3 p[3];
            for (int i = 0; i < 3; ++i) p[i] = t.xform(s.positions[s.corner(tri, i)]);
            // Barycentric coordinates of (x, z) in the triangle's footprint.
            const float d =
                (p[1].z - p[2].z) * (p[0].x - p[2].x) + (p[2].x - p[1].x) * (p[0].z - p[2].z);
            // d is twice the footprint's signed area. It is close to zero for a wall, and the
            // weights below divide by it.
            if (std::abs(d) < 1e-9f) continue;  // an upright face
            // The weights say how near the point is to each corner. For corners (0,0), (1,0) and
            // (0,1) and the point (0.25,0.25), d is 1 and a, b, c are 0.5, 0.25, 0.25; corner
            // heights 10, 12, 14 then give 11.5.
            const float a =
                ((p[1].z - p[2].z) * (x - p[2].x) + (p[2].x - p[1].x) * (z - p[2].z)) / d;
            const float b =
                ((p[2].z - p[0].z) * (x - p[2].x) + (p[0].x - p[2].x) * (z - p[2].z)) / d;
            const float c = 1.0f - a - b;
            // A negative weight means the point is outside. The small allowance keeps a point on a
            // shared edge from missing both triangles.
            if (a < -1e-4f || b < -1e-4f || c < -1e-4f) continue;
            top = std::max(top, a * p[0].y + b * p[1].y + c * p[2].y);
        }
    return top;
}

TEST(BuildingsRoofs, RoofDetailsStandOnTheirBuildingsRoof) {
    // The parapet runs along the street face's top and the tanks stand on the roof: under
    // each there is roof at the height it stands on, not a slope or a set-back far below.
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    World w;
    testing::internal::CaptureStderr();
    w._buildings();
    testing::internal::GetCapturedStderr();
    std::vector<const MeshInstance*> bodies;
    for (const auto& c : w.children())
        if (starts_with(c->name(), "Building_"))
            bodies.push_back(static_cast<const MeshInstance*>(c.get()));
    ASSERT_FALSE(bodies.empty());
    // Takes the best over all bodies, so a detail need not be matched to its own building. A point
    // over no roof gives -1e9 and fails the checks below.
    auto roof_at = [&](float x, float z) {
        float top = -1e9f;
        for (const MeshInstance* b : bodies) top = std::max(top, surface_top_at(*b, x, z));
        return top;
    };
    // A missing batch is reported and then treated as empty, so the counts at the end fail as well
    // instead of the test crashing.
    auto batch = [&](const char* name) {
        auto* b = dynamic_cast<const InstancedBatch*>(w.find_child_named(name));
        EXPECT_NE(b, nullptr) << name;
        return b ? b->transforms() : std::vector<Transform>{};
    };
    int tanks = 0, parapets = 0;
    for (const Transform& t : batch("Tanks")) {
        // The origin is the tank's centre and the basis carries its height. With radius 0.5 and
        // height 1.4 on a roof at H, the centre is at H + 0.275 and the bottom at H - 0.425,
        // slightly sunk so that no gap shows.
        const float hs = t.basis[1][1], bottom = t.origin.y - hs / 2;
        const float roof = roof_at(t.origin.x, t.origin.z);
        EXPECT_LE(bottom, roof + 0.01f) << "a tank floating at " << fmt_vec3(t.origin);
        EXPECT_GT(bottom + hs, roof + 0.2f)
            << "a tank sunk into its roof at " << fmt_vec3(t.origin);
        ++tanks;
    }
    for (const Transform& t : batch("ConcreteDetails")) {
        const Vec3 size(t.basis[0][0], t.basis[1][1], t.basis[2][2]);
        // Both kinds share one batch, and the parapet's fixed height of 0.55 is what tells them
        // apart. Changing that height in the layout means changing it here.
        if (std::abs(size.y - 0.55f) > 1e-3f) continue;  // a balcony slab
        ++parapets;
        // The centre is 0.27 above the roof and half the height is 0.275, so the bottom lies 5 mm
        // below the roof, inside the 2 cm tolerance.
        const float bottom = t.origin.y - size.y / 2;
        // The roof just inside the wall the parapet crowns, along its length.
        for (float f : {-0.45f, 0.0f, 0.45f}) {
            const float z = t.origin.z + f * size.z;
            // Which side is the roof depends on the side of the street. Both are probed 5 cm
            // beyond the parapet, and the higher one is the roof, since the other hangs over the
            // open street.
            const float roof = std::max(roof_at(t.origin.x - size.x / 2 - 0.05f, z),
                                        roof_at(t.origin.x + size.x / 2 + 0.05f, z));
            EXPECT_NEAR(roof, bottom, 0.02f) << "parapet at " << fmt_vec3(t.origin);
        }
    }
    // Exactly one parapet per building, which also shows that the height filter did not skip them
    // all.
    EXPECT_EQ(parapets, int(bodies.size()));
    EXPECT_GE(tanks, int(bodies.size()));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Runs both building stages in one World and compares the boxes of their masses on the ground
// plane.
TEST(BuildingsRoom, MassesKeepToTheRoomTheStreetGivesThem) {
    // Street-front buildings stand clear of each other and of the library buildings, and the
    // backdrop row stays behind the road's end and clear of the street's first buildings.
    const std::string root = generated_root();
    if (root.empty()) GTEST_SKIP() << "no generated asset tree";
    RootScope scope(root);
    World w;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    w._buildings();
    w._buildings4();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    struct Box {
        std::string name;
        Aabb b;
    };
    std::vector<Box> street, library, backdrop;
    for (const auto& c : w.children()) {
        auto* s = dynamic_cast<const SpatialNode*>(c.get());
        if (!s) continue;
        if (starts_with(c->name(), "Building_"))
            street.push_back({c->name(), static_cast<const MeshInstance*>(s)->world_aabb()});
        else if (starts_with(c->name(), "Backdrop_"))
            backdrop.push_back({c->name(), static_cast<const MeshInstance*>(s)->world_aabb()});
        else if (starts_with(c->name(), "Library_")) {
            Aabb acc;
            // Starts from the first mesh's own box, because merging into a default one could
            // stretch the result to a place where nothing stands.
            bool first = true;
            // A std::function, since the lambda has to call itself to reach meshes at any depth
            // under the library node.
            std::function<void(const Node&)> walk = [&](const Node& n) {
                if (auto* mi = dynamic_cast<const MeshInstance*>(&n)) {
                    Aabb b = mi->world_aabb();
                    acc = first ? b : acc.merged(b);
                    first = false;
                }
                for (const auto& k : n.children()) walk(*k);
            };
            walk(*c);
            if (!first) library.push_back({c->name(), acc});
        }
    }
    ASSERT_FALSE(street.empty());
    ASSERT_EQ(library.size(), 4u);
    ASSERT_FALSE(backdrop.empty());
    // Overlap on the ground plane, beyond a millimetre.
    auto overlap = [](const Aabb& a, const Aabb& b) {
        // The corners of the shared region. Boxes spanning z 0 to 10 and 10 to 20 share zero
        // depth, so touching walls pass; both x and z must overlap for a hit, and height is
        // ignored.
        const Vec3 lo = glm::max(a.position, b.position), hi = glm::min(a.end(), b.end());
        return hi.x - lo.x > 1e-3f && hi.z - lo.z > 1e-3f;
    };
    for (size_t i = 0; i < street.size(); ++i) {
        // Starting at i + 1 tests each pair once and never a building against itself.
        for (size_t j = i + 1; j < street.size(); ++j)
            EXPECT_FALSE(overlap(street[i].b, street[j].b))
                << street[i].name << " " << street[j].name;
        for (const Box& l : library)
            EXPECT_FALSE(overlap(street[i].b, l.b)) << street[i].name << " " << l.name;
        for (const Box& d : backdrop)
            EXPECT_FALSE(overlap(street[i].b, d.b)) << street[i].name << " " << d.name;
    }
    // The end of the box is the face toward the street, so the whole mass lies behind z = -95.
    for (const Box& d : backdrop) EXPECT_LE(d.b.end().z, -95.0f) << d.name;
}

}  // namespace
}  // namespace orv
