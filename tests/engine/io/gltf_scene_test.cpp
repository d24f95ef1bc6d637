/*
 * Builds small glTF models in memory with GltfBuilder, usually changes one thing, decodes the
 * bytes and checks either the resulting scene or the refusal. Most tests go through decode(),
 * which hands over bytes with no folder, while the SceneFileTest fixture writes real files and
 * goes through the cached loaders. The resource root, the resource cache and the warning counter
 * are shared beyond a single test, so the fixture resets the first two around each test, and
 * warnings are checked as a difference from a count taken just before.
 */
#include "engine/io/gltf_scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/io/json.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/scene/mesh_instance.h"
#include "tests/engine/io/gltf_fixture.h"
#include "tests/engine/io/io_fixture.h"

using namespace orv;
using orv_test::GltfBuilder;
using orv_test::TempDir;

namespace {

// Passes an empty string as the model's folder, so a buffer named by a file URI cannot be resolved
// here. The reason is copied out on success as well as on failure, which lets callers print it in
// an ASSERT without checking first; a null error pointer means the caller does not want it.
std::shared_ptr<SceneResource> decode(const std::string& bytes, std::string* error = nullptr) {
    std::string err;
    auto s =
        decode_gltf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "", "test", &err);
    if (error) *error = err;
    return s;
}

// One quad mesh under a single node.
GltfBuilder quad_model(bool normals = true, bool uvs = true,
                       int index_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
    // Meshes come before nodes because a node refers to its mesh by the index add_mesh returned,
    // and the scene in turn lists node indices.
    GltfBuilder b;
    int mesh = b.add_mesh("quad", {b.quad(normals, uvs, index_type)});
    b.set_scene({b.add_node("Quad", mesh)});
    return b;
}

TEST(GltfScene, ReadsIndicesOfEveryIntegerType) {
    for (int type : {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT}) {
        // The name of the index type is streamed on failure because all three rounds run the same
        // checks.
        std::string err;
        auto scene = decode(quad_model(true, true, type).glb(), &err);
        ASSERT_NE(scene, nullptr) << err;
        ASSERT_EQ(scene->meshes.size(), 1u);
        const Surface& s = scene->meshes[0]->surface(0);
        // Whatever width the file stores, the surface holds 32-bit indices. The two triangles
        // share the diagonal 0-2, so four vertices serve six indices.
        EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3})) << type;
        EXPECT_EQ(s.vertex_count(), 4u);
        EXPECT_EQ(s.uvs[1], Vec2(1, 1));
        // Tangents were generated from the uvs: u grows along +x.
        ASSERT_EQ(s.tangents.size(), 4u);
        EXPECT_NEAR(s.tangents[0].x, 1.0f, 1e-5f);
        // The w of a tangent is a handedness sign, so it is compared exactly, while x comes out of
        // arithmetic and gets a tolerance.
        EXPECT_EQ(s.tangents[0].w, 1.0f);
    }
}

TEST(GltfScene, MissingNormalsAreGeneratedFlat) {
    auto scene = decode(quad_model(false, false).glb());
    ASSERT_NE(scene, nullptr);
    const Surface& s = scene->meshes[0]->surface(0);
    EXPECT_EQ(s.triangle_count(), 2u);
    // Compared with the surface's own vertex count and not with 4, because flat shading may need
    // corners split between triangles: two triangles could then have six vertices.
    ASSERT_EQ(s.normals.size(), s.vertex_count());
    // Both triangles lie in the z = 0 plane and wind counter-clockwise seen from +z, so each
    // generated normal must be +z.
    for (const Vec3& n : s.normals) EXPECT_NEAR(glm::distance(n, Vec3(0, 0, 1)), 0.0f, 1e-5f);
}

TEST(GltfScene, NodeTreeWithMatrixAndTrsTransforms) {
    GltfBuilder b;
    // One mesh with two primitives that differ in uvs and index width. They must become two
    // surfaces of a single mesh, which is why surface_count is 2 below while mesh_node_count stays
    // 1.
    int mesh = b.add_mesh("two", {b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT),
                                  b.quad(true, false, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)});
    int root = b.add_node("Root");
    int child = b.add_node("Child", mesh);
    b.model.nodes[root].translation = {10, 0, 0};
    // glTF stores quaternions as x, y, z, w and uses half the angle, so a turn of 90° takes the
    // sine and cosine of 45°.
    b.model.nodes[root].rotation = {0, std::sin(M_PI / 4), 0, std::cos(M_PI / 4)};  // 90° about y
    // Nodes are addressed by index throughout, since adding another node may move the vector's
    // storage and would leave a reference dangling.
    b.model.nodes[root].children = {child};
    // Column-major: scale 2 and a move of 1 along y.
    b.model.nodes[child].matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 1, 0, 1};
    // A mesh index of -1 means no mesh. This is the third node added, so its index is 2 and the
    // expected name is node_2.
    int other = b.add_node("", -1);  // unnamed: named after its index
    b.model.nodes[other].translation = {0, 5, 0};
    b.set_scene({root, other});
    std::string err;
    auto scene = decode(b.glb(), &err);
    ASSERT_NE(scene, nullptr) << err;
    EXPECT_EQ(scene->roots, (std::vector<int>{root, other}));
    EXPECT_EQ(scene->nodes[root].name, "Root");
    EXPECT_EQ(scene->nodes[other].name, "node_2");
    EXPECT_EQ(scene->nodes[root].children, (std::vector<int>{child}));
    EXPECT_EQ(scene->meshes[0]->surface_count(), 2u);
    EXPECT_EQ(scene->mesh_node_count(), 1u);
    // The quad (0..1 in x and y) scaled by 2, lifted by 1, turned to face +x, moved to x 10.
    Aabb box = scene->bounds();
    // Traced for the corner (1, 1, 0): the child's matrix gives (2, 3, 0), the root's turn maps x
    // to -z and gives (0, 3, -2), and the root's move gives (10, 3, -2). The corner (0, 0, 0) ends
    // at (10, 1, 0), so the box runs from (10, 1, -2) to (10, 3, 0). The meshless node at (0, 5,
    // 0) must not count, or the box would reach x 0 and y 5.
    EXPECT_NEAR(box.position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(box.position.y, 1.0f, 1e-4f);
    EXPECT_NEAR(box.position.z, -2.0f, 1e-4f);
    EXPECT_NEAR(box.size.x, 0.0f, 1e-4f);
    EXPECT_NEAR(box.size.y, 2.0f, 1e-4f);
    EXPECT_NEAR(box.size.z, 2.0f, 1e-4f);
}

TEST(GltfScene, MaterialsWithTheirMapsAndModes) {
    GltfBuilder b;
    int colour = b.add_png_texture(orv_test::test_image(8, 8, 4));
    int orm = b.add_png_texture(orv_test::test_image(4, 4, 3));
    tinygltf::Material m;
    m.name = "paint";
    m.pbrMetallicRoughness.baseColorFactor = {0.5, 0.25, 1.0, 0.5};
    m.pbrMetallicRoughness.baseColorTexture.index = colour;
    m.pbrMetallicRoughness.metallicFactor = 0.3;
    m.pbrMetallicRoughness.roughnessFactor = 0.6;
    m.pbrMetallicRoughness.metallicRoughnessTexture.index = orm;
    // The same texture index as the metallic-roughness map. The material reads occlusion from red,
    // roughness from green and metalness from blue, so one image serves three maps.
    m.occlusionTexture.index = orm;
    m.emissiveFactor = {1.0, 0.0, 0.0};
    m.alphaMode = "BLEND";
    m.doubleSided = true;
    b.model.materials.push_back(m);
    // Everything but the alpha settings keeps its default, so this material also shows that a zero
    // emissive factor leaves emission off.
    tinygltf::Material mask;
    mask.alphaMode = "MASK";
    mask.alphaCutoff = 0.3;
    b.model.materials.push_back(mask);
    // The last argument of quad is the material index. The third quad leaves it out, which gives a
    // primitive without a material.
    int mesh = b.add_mesh("q", {b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 0),
                                b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 1),
                                b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)});
    b.set_scene({b.add_node("Q", mesh)});
    std::string err;
    auto scene = decode(b.glb(), &err);
    ASSERT_NE(scene, nullptr) << err;
    ASSERT_EQ(scene->materials.size(), 2u);
    const SurfaceMaterial& p = *scene->materials[0];
    EXPECT_EQ(p.name, "paint");
    // Factors are linear in the file; the material keeps sRGB colours.
    EXPECT_NEAR(p.albedo.r, linear_to_srgb(0.5f), 1e-5f);
    // Linear 0.5 becomes about 0.735 in sRGB and 0.25 about 0.537. Alpha is coverage and not a
    // colour, so it must come through unconverted.
    EXPECT_NEAR(p.albedo.g, linear_to_srgb(0.25f), 1e-5f);
    EXPECT_FLOAT_EQ(p.albedo.a, 0.5f);
    ASSERT_NE(p.albedo_texture, nullptr);
    EXPECT_TRUE(p.albedo_texture->is_srgb());
    EXPECT_EQ(p.albedo_texture->channels(), 4);
    EXPECT_TRUE(p.albedo_texture->has_mipmaps());
    ASSERT_NE(p.roughness_texture, nullptr);
    EXPECT_FALSE(p.roughness_texture->is_srgb());
    EXPECT_EQ(p.roughness_channel, TextureChannel::Green);
    EXPECT_EQ(p.metallic_channel, TextureChannel::Blue);
    // Pointer comparison: the two slots must hold the same texture object, not two equal copies.
    EXPECT_EQ(p.metallic_texture, p.roughness_texture);
    EXPECT_TRUE(p.ao_enabled);
    EXPECT_EQ(p.ao_channel, TextureChannel::Red);
    EXPECT_EQ(p.ao_texture, p.roughness_texture);  // one linear decode of the shared image
    EXPECT_FLOAT_EQ(p.metallic, 0.3f);
    EXPECT_FLOAT_EQ(p.roughness, 0.6f);
    EXPECT_TRUE(p.emission_enabled);
    EXPECT_FLOAT_EQ(p.emission.r, 1.0f);
    EXPECT_TRUE(p.transparent);
    EXPECT_TRUE(p.both_faces);
    EXPECT_EQ(scene->alpha_modes[0], AlphaMode::Blend);
    EXPECT_EQ(scene->alpha_modes[1], AlphaMode::Mask);
    EXPECT_FLOAT_EQ(scene->alpha_cutoffs[1], 0.3f);
    // Mask mode cuts texels at the cutoff and does not blend, so only the Blend material is marked
    // transparent.
    EXPECT_FALSE(scene->materials[1]->transparent);
    EXPECT_FALSE(scene->materials[1]->emission_enabled);
    // Four map slots are filled, yet two textures are listed, because sharing an image must not
    // multiply it.
    EXPECT_EQ(scene->textures.size(), 2u);
    // Embedded images can let their pixels go (after an upload) and decode them again from
    // the file's bytes, every mip level as it was.
    for (const auto& t : scene->textures) {
        std::vector<std::vector<uint8_t>> made;
        // Copies, not references: release_pixels drops the storage that level() exposes.
        for (size_t i = 0; i < t->level_count(); ++i) made.push_back(t->level(i).pixels);
        // The returned number is the count of bytes freed, and it must cover the whole mip chain.
        // Reading a level afterwards is what triggers the new decode.
        EXPECT_EQ(t->release_pixels(), t->byte_size());
        for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(t->level(i).pixels, made[i]) << i;
    }
    const Mesh& mesh0 = *scene->meshes[0];
    EXPECT_EQ(mesh0.surface_material(0), scene->materials[0]);
    ASSERT_NE(mesh0.surface_material(2), nullptr);  // no material: a default one
}

TEST(GltfScene, BrokenImageLeavesOutOnlyThatMap) {
    // Junk bytes, and an image whose buffer view reaches past the buffer (found by the
    // fuzzer: tinygltf passes such views on unchecked).
    for (bool past_end : {false, true}) {
        GltfBuilder b;
        const char junk[] = "not a png at all";
        tinygltf::Image gi;
        // Added before the quad's data, so this is buffer view 0. The past_end change below relies
        // on that index.
        gi.bufferView = b.add_view(junk, sizeof junk);
        gi.mimeType = "image/png";
        b.model.images.push_back(gi);
        tinygltf::Texture t;
        t.source = 0;
        b.model.textures.push_back(t);
        tinygltf::Material m;
        m.pbrMetallicRoughness.baseColorTexture.index = 0;
        b.model.materials.push_back(m);
        b.set_scene({b.add_node(
            "Q",
            b.add_mesh("q", {b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 0)}))});
        // Done last, once the builder has laid out all its data: the view now claims 1 MiB while
        // the buffer holds far less.
        if (past_end) b.model.bufferViews[0].byteLength = 1 << 20;
        int before = warning_count();
        std::string err;
        auto scene = decode(b.glb(), &err);
        ASSERT_NE(scene, nullptr) << err;
        EXPECT_EQ(scene->materials[0]->albedo_texture, nullptr);
        EXPECT_EQ(scene->meshes[0]->vertex_count(), 4u);
        // A lost map does not fail the decode, so the caller gets no null to react to; the warning
        // is the one sign of it, and there must be exactly one per image.
        EXPECT_EQ(warning_count(), before + 1);
    }
}

TEST(GltfScene, TextGltfWithEmbeddedBuffer) {
    GltfBuilder b = quad_model();
    std::string err;
    // The same entry point takes both the binary and the text form, so the decoder has to tell
    // them apart from the bytes.
    auto scene = decode(b.gltf_text(), &err);
    ASSERT_NE(scene, nullptr) << err;
    EXPECT_EQ(scene->meshes[0]->surface(0).vertex_count(), 4u);
}

TEST(GltfScene, BadFilesAreRejectedWithAReason) {
    std::string good = quad_model().glb();
    // Its length from the array itself: the literal holds a NUL, so strlen would stop early.
    static const char RANDOM[] = "\x13\x99\x00\xfe garbage \x01\x02\x03";
    // The bytes are held in a std::string so that NULs inside binary files survive.
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The 12 bytes of the header-only case are the magic, version and total length. Cutting a
    // single byte elsewhere makes the file shorter than that length says. The array and the number
    // are valid JSON, so they get past the parser and must be refused for their shape.
    std::vector<Case> cases = {
        {"empty", ""},
        {"random bytes", std::string(RANDOM, sizeof RANDOM - 1)},
        {"glb header only", good.substr(0, 12)},
        {"truncated glb", good.substr(0, good.size() / 2)},
        {"truncated by one byte", good.substr(0, good.size() - 1)},
        {"json array", "[1, 2, 3]"},
        {"json number", "42"},
        {"json object, not glTF", "{\"hello\": 1}"},
    };
    // Each edit gets a fresh valid model and the file is written after it, so a case has one
    // defect and cannot inherit another from an earlier case.
    auto variant = [&](const char* name, auto edit) {
        GltfBuilder b = quad_model();
        edit(b);
        cases.push_back({name, b.glb()});
    };
    variant("buffer view past the end",
            [](GltfBuilder& b) { b.model.bufferViews[0].byteLength += 4096; });
    variant("buffer view offset past the end",
            [](GltfBuilder& b) { b.model.bufferViews[1].byteOffset = 1u << 30; });
    // Accessor 0 holds the positions. At 12 bytes each, 5000 of them need 60000 bytes, far more
    // than the four in the view.
    variant("accessor past its view", [](GltfBuilder& b) { b.model.accessors[0].count = 5000; });
    // Four positions take 48 bytes, so starting 40 bytes in would read up to byte 88.
    variant("accessor offset past its view",
            [](GltfBuilder& b) { b.model.accessors[0].byteOffset = 40; });
    // A position is three floats, 12 bytes, so a stride of 4 would make neighbouring elements
    // overlap.
    variant("stride below element size",
            [](GltfBuilder& b) { b.model.bufferViews[0].byteStride = 4; });
    // The quad has vertices 0 to 3. Left unchecked, index 9 would read outside the vertex arrays.
    variant("index past the vertices", [](GltfBuilder& b) {
        b.model.meshes[0].primitives[0].indices =
            b.add_indices({0, 1, 9}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    });
    variant("positions as integers", [](GltfBuilder& b) {
        b.model.accessors[0].componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    });
    variant("positions as vec2",
            [](GltfBuilder& b) { b.model.accessors[0].type = TINYGLTF_TYPE_VEC2; });
    variant("no positions",
            [](GltfBuilder& b) { b.model.meshes[0].primitives[0].attributes.erase("POSITION"); });
    variant("non-finite position", [](GltfBuilder& b) {
        // Written with memcpy because the buffer is a byte array. Offset 4 is the second float,
        // the y of the first position.
        float nan = NAN;
        std::memcpy(b.model.buffers[0].data.data() + 4, &nan, 4);
    });
    variant("missing child", [](GltfBuilder& b) { b.model.nodes[0].children = {7}; });
    variant("missing mesh", [](GltfBuilder& b) { b.model.nodes[0].mesh = 3; });
    // Both parents are scene roots, so the shared child is reached twice; the nodes would no
    // longer form a tree.
    variant("two parents", [](GltfBuilder& b) {
        int c = b.add_node("c");
        b.model.nodes[0].children = {c};
        int d = b.add_node("d");
        b.model.nodes[d].children = {c};
        b.set_scene({0, d});
    });
    variant("scene lists a missing node", [](GltfBuilder& b) { b.set_scene({0, 5}); });
    // 1e39 is an ordinary double but lies above the largest float, about 3.4e38, so narrowing it
    // cannot give a finite translation.
    variant("matrix beyond float range", [](GltfBuilder& b) {
        b.model.nodes[0].matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1e39, 0, 0, 1};
    });

    int before = warning_count();
    for (const Case& c : cases) {
        std::string err;
        auto scene = decode(c.bytes, &err);
        EXPECT_EQ(scene, nullptr) << c.name << " loaded";
        EXPECT_FALSE(err.empty()) << c.name;
    }
    // A rejection travels only through the error string. If decode_gltf warned as well, a loader
    // that warns for its caller would report the same file twice.
    EXPECT_EQ(warning_count(), before) << "decode_gltf reports, callers warn";
}

TEST(GltfScene, MutatedFilesNeverCrash) {
    std::string good = quad_model().glb();
    // A fixed seed makes the sweep repeat exactly, so a crash at some n can be reproduced. The
    // unsigned arithmetic wraps by definition.
    uint32_t x = 99;
    int loaded = 0;
    for (int n = 0; n < 400; ++n) {
        std::string bytes = good;
        x = x * 1664525u + 1013904223u;
        // The upper bits of x choose the byte, and its top three bits give a shift of 0 to 7, so
        // exactly one bit flips per round.
        bytes[(x >> 8) % bytes.size()] ^= char(1 << (x >> 29));
        // Every seventh round, starting with the first, also cuts the file to between 0 and size -
        // 1 bytes.
        if (n % 7 == 0) bytes.resize((x >> 4) % bytes.size());
        loaded += decode(bytes) != nullptr;
    }
    // Some flips land in padding or names and still load; most do not. Either is fine as
    // long as nothing crashed; the count shows the sweep exercised both paths.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 400);
}

// Points the resource root at a fresh temporary folder holding one good, one damaged and one
// meshless model. The folder is a member, so it exists before SetUp and is removed only after
// TearDown has cleared the cache and reset the root.
class SceneFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_resource_root(dir.path);
        // Tests reuse the same resource paths, so a result left over from an earlier test would
        // hide the files written here.
        clear_resource_cache();
        std::system(("mkdir -p " + dir.file("assets/kit")).c_str());
        orv_test::write_bytes(dir.file("assets/kit/box.glb"), quad_model().glb());
        orv_test::write_bytes(dir.file("assets/kit/bad.glb"), "glTF\x02\x00\x00\x00 junk");
        // A valid scene that has a node but no mesh: load_scene must accept it while load_mesh has
        // nothing to return.
        GltfBuilder empty;
        empty.set_scene({empty.add_node("nothing")});
        orv_test::write_bytes(dir.file("assets/kit/empty.glb"), empty.glb());
    }
    void TearDown() override {
        clear_resource_cache();
        set_resource_root("");
    }
    TempDir dir;
};

TEST_F(SceneFileTest, ScenesAndMeshesAreDecodedOncePerPath) {
    auto a = load_scene("assets/kit/box.glb");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(scene_cached("assets/kit/box.glb"));
    // Equal pointers show that the second call was answered from the cache.
    EXPECT_EQ(load_scene("assets/kit/box.glb"), a);
    auto mesh = load_mesh("assets/kit/box.glb");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh, a->meshes[0]);  // the mesh file shares the scene's decode
    EXPECT_EQ(mesh->aabb().size, Vec3(1, 1, 0));
    // The path is kept as the caller gave it, relative to the resource root, not as the full path
    // on disk.
    EXPECT_EQ(mesh->source_path, "assets/kit/box.glb");
}

TEST_F(SceneFileTest, MissingDamagedAndEmptyFilesWarnOnce) {
    struct Case {
        const char* path;
        bool scene_loads;
    };
    // Each case uses a path not loaded before, so its first load really tries the file.
    for (Case c : {Case{"assets/kit/none.glb", false}, Case{"assets/kit/bad.glb", false},
                   Case{"assets/kit/empty.glb", true}}) {
        int before = warning_count();
        EXPECT_EQ(load_mesh(c.path), nullptr) << c.path;
        EXPECT_EQ(load_mesh(c.path), nullptr) << c.path;
        // The scene is asked for after two mesh loads, so the single warning below must cover both
        // kinds of request. This only works if failures are remembered as well as successes.
        EXPECT_EQ(load_scene(c.path) != nullptr, c.scene_loads) << c.path;
        EXPECT_EQ(warning_count(), before + 1) << c.path;
    }
}

}  // namespace

namespace {

TEST(GltfScene, InstancesShareMeshesAndKeepTransforms) {
    GltfBuilder b;
    int mesh = b.add_mesh("quad", {b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)});
    int root = b.add_node("Body");
    int wheel = b.add_node("Wheel", mesh);
    b.model.nodes[root].translation = {0, 0, 3};
    b.model.nodes[root].children = {wheel};
    b.model.nodes[wheel].translation = {1, 0, 0};
    b.set_scene({root});
    auto scene = decode(b.glb());
    ASSERT_NE(scene, nullptr);
    // Instancing adds a node with the given name on top, and the file's root nodes become its
    // children.
    auto a = scene->instantiate("CarA");
    auto c = scene->instantiate("CarB");
    EXPECT_EQ(a->name(), "CarA");
    ASSERT_EQ(a->children().size(), 1u);
    auto* body = dynamic_cast<SpatialNode*>(a->children()[0].get());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->name(), "Body");
    ASSERT_EQ(body->children().size(), 1u);
    // The node with a mesh becomes a MeshInstance, the one without only needs to be a SpatialNode.
    // These raw pointers stay valid while a and c own the trees.
    auto* w = dynamic_cast<MeshInstance*>(body->children()[0].get());
    ASSERT_NE(w, nullptr);
    // The parent's (0, 0, 3) plus the wheel's own (1, 0, 0); no rotation or scale is involved, so
    // exact comparison works.
    EXPECT_EQ(w->global_position(), Vec3(1, 0, 3));
    auto* w2 = dynamic_cast<MeshInstance*>(c->children()[0]->children()[0].get());
    ASSERT_NE(w2, nullptr);
    // The two cars have separate nodes but point at one mesh, so a further instance costs no
    // geometry.
    EXPECT_EQ(w2->mesh, w->mesh);
    EXPECT_NE(w2, w);
}

}  // namespace

namespace {

TEST_F(SceneFileTest, ExternalBuffersOnlyFromTheModelsFolder) {
    GltfBuilder b = quad_model();
    std::vector<unsigned char> bin = b.model.buffers[0].data;
    // The same good bytes go inside and outside the model's folder. The outside model can
    // therefore be refused only for where its buffer lies, not because the file is missing or
    // damaged.
    orv_test::write_bytes(dir.file("assets/kit/quad.bin"), std::string(bin.begin(), bin.end()));
    orv_test::write_bytes(dir.file("assets/quad.bin"), std::string(bin.begin(), bin.end()));
    // The writer embeds buffers as data URIs; point the URI at the file instead.
    Json doc = parse_json(b.gltf_text());
    doc["buffers"][0]["uri"] = "quad.bin";
    // dump gives an independent string, so changing the URI again below does not affect it.
    std::string inside = doc.dump();
    doc["buffers"][0]["uri"] = "../quad.bin";
    std::string outside = doc.dump();
    // Without a folder (decoding from memory) no file is read, not even from the working
    // directory.
    EXPECT_EQ(decode(inside), nullptr);
    orv_test::write_bytes(dir.file("assets/kit/inside.gltf"), inside);
    orv_test::write_bytes(dir.file("assets/kit/outside.gltf"), outside);
    std::string err;
    auto scene = read_gltf_file("assets/kit/inside.gltf", &err);
    ASSERT_NE(scene, nullptr) << err;
    EXPECT_EQ(scene->meshes[0]->vertex_count(), 4u);
    EXPECT_EQ(read_gltf_file("assets/kit/outside.gltf", &err), nullptr);
}

}  // namespace
