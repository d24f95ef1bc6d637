// glTF features that change the look: required extensions, vertex colours, a second set of
// texture coordinates, sampler wrap and filter modes, and what is left out (said once).
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/io/gltf_scene.h"
#include "engine/material/material.h"
#include "tests/engine/io/gltf_fixture.h"

using namespace orv;
using orv_test::GltfBuilder;

namespace {

// Decodes glb bytes held in memory. The name model.glb is what the loader puts in front of its
// messages, and WhatIsNotReadIsSaidOncePerFile looks for it. A null return means the file was
// refused; error, if given, receives the message either way.
std::shared_ptr<SceneResource> decode(const std::string& bytes, std::string* error = nullptr) {
    std::string err;
    auto s = decode_gltf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "",
                         "model.glb", &err);
    if (error) *error = err;
    return s;
}

// A quad with a textured material, ready for a test's additions.
struct Quad {
    GltfBuilder b;
    // Kept apart from the model until glb() copies it into a mesh, so a test can still add
    // attributes, such as COLOR_0, after construction.
    tinygltf::Primitive prim;
    Quad() {
        int tex = b.add_png_texture(orv_test::test_image(4, 4, 3));
        tinygltf::Material m;
        m.pbrMetallicRoughness.baseColorTexture.index = tex;
        b.model.materials.push_back(m);
        // Normals and the first texture coordinates are included, tangents are not, so the loader
        // has to make them. The last argument is the index of the material pushed just above.
        prim = b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, 0);
    }
    // Call it once, after all additions: it copies prim as it is now, and a second call would add
    // another mesh and node to the model.
    std::string glb() {
        b.set_scene({b.add_node("Quad", b.add_mesh("quad", {prim}))});
        return b.glb();
    }
    // A normalised unsigned-byte accessor of `type` (VEC3 / VEC4).
    int add_unorm8(const std::vector<uint8_t>& v, int type) {
        tinygltf::Accessor a;
        a.bufferView = b.add_view(v.data(), v.size());
        a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        // Normalised bytes stand for value / 255, so 255 reads as 1.0 and 51 as 0.2. Without the
        // flag they would be plain integers.
        a.normalized = true;
        a.type = type;
        // Counts elements, not bytes: 16 bytes of VEC4 make 4 colours, one for each corner of the
        // quad.
        a.count = v.size() / size_t(type == TINYGLTF_TYPE_VEC3 ? 3 : 4);
        b.model.accessors.push_back(a);
        return int(b.model.accessors.size()) - 1;
    }
};

TEST(GltfFeatures, RequiredExtensionsMustBeSupported) {
    // The last case pairs a supported extension with an unsupported one: a single unknown name is
    // enough to refuse the file, and the error has to give that name, not the first in the list.
    struct Case {
        std::vector<std::string> required;
        const char* refused_for;  // nullptr: loads
    } cases[] = {
        {{}, nullptr},
        {{"KHR_materials_emissive_strength"}, nullptr},
        {{"KHR_draco_mesh_compression"}, "KHR_draco_mesh_compression"},
        {{"KHR_materials_emissive_strength", "KHR_texture_transform"}, "KHR_texture_transform"},
    };
    for (const Case& c : cases) {
        Quad q;
        q.b.model.extensionsRequired = c.required;
        // glTF wants each required extension listed as used too, so both lists are filled to keep
        // the file valid apart from the case under test.
        q.b.model.extensionsUsed = c.required;
        std::string err;
        // Keeps the loader's messages out of the test output. The capture must be ended in each
        // round, since googletest allows only one at a time.
        testing::internal::CaptureStderr();
        auto scene = decode(q.glb(), &err);
        testing::internal::GetCapturedStderr();
        if (!c.refused_for) {
            EXPECT_NE(scene, nullptr) << err;
        } else {
            EXPECT_EQ(scene, nullptr);
            EXPECT_NE(err.find(std::string("requires the extension ") + c.refused_for),
                      std::string::npos)
                << err;
        }
    }
}

TEST(GltfFeatures, VertexColoursAndTheSecondUvSetAreRead) {
    struct Case {
        const char* name;
        int kind;  // 0 float RGBA, 1 float RGB, 2 normalised bytes RGBA
        // The colour expected at the first vertex. An RGB source has no alpha, so 1 is filled in;
        // the bytes 51 and 102 come out as 0.2 and 0.4.
        Vec4 first;
    } cases[] = {
        {"float rgba", 0, {0.25f, 0.5f, 0.75f, 0.5f}},
        {"float rgb", 1, {0.25f, 0.5f, 0.75f, 1.0f}},
        {"unorm8 rgba", 2, {1.0f, 0.0f, 51.0f / 255.0f, 102.0f / 255.0f}},
    };
    for (const Case& c : cases) {
        Quad q;
        if (c.kind == 0)
            q.prim.attributes["COLOR_0"] = q.b.add_floats(
                {0.25f, 0.5f, 0.75f, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1}, TINYGLTF_TYPE_VEC4);
        else if (c.kind == 1)
            q.prim.attributes["COLOR_0"] =
                q.b.add_floats({0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1, 0, 0, 0}, TINYGLTF_TYPE_VEC3);
        else
            q.prim.attributes["COLOR_0"] = q.add_unorm8(
                {255, 0, 51, 102, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, TINYGLTF_TYPE_VEC4);
        q.prim.attributes["TEXCOORD_1"] =
            q.b.add_floats({0.5f, 0.25f, 1, 1, 1, 0, 0, 0}, TINYGLTF_TYPE_VEC2);
        // Only the occlusion map moves to the second set. The base colour stays on the first, so
        // the two uv_sets checks below would notice one choice applied to both.
        q.b.model.materials[0].occlusionTexture.index = 0;
        q.b.model.materials[0].occlusionTexture.texCoord = 1;
        std::string err;
        auto scene = decode(q.glb(), &err);
        ASSERT_NE(scene, nullptr) << c.name << ": " << err;
        const Surface& s = scene->meshes[0]->surface(0);
        ASSERT_EQ(s.colors.size(), 4u) << c.name;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(s.colors[0][k], c.first[k]) << c.name << " " << k;
        ASSERT_EQ(s.uvs2.size(), 4u) << c.name;
        EXPECT_EQ(s.uvs2[0], Vec2(0.5f, 0.25f)) << c.name;
        auto* mat = dynamic_cast<SurfaceMaterial*>(s.material.get());
        ASSERT_NE(mat, nullptr);
        EXPECT_EQ(mat->uv_sets.ao, 1);
        EXPECT_EQ(mat->uv_sets.albedo, 0);
    }
    // A colour list shorter than the positions is a damaged file.
    Quad bad;
    // One colour for four positions.
    bad.prim.attributes["COLOR_0"] = bad.b.add_floats({1, 1, 1, 1}, TINYGLTF_TYPE_VEC4);
    std::string err;
    EXPECT_EQ(decode(bad.glb(), &err), nullptr);
    EXPECT_NE(err.find("differ in length"), std::string::npos) << err;
}

// Tangents made for a file that has none follow the set the normal map reads: here the
// second set runs along y where the first runs along x.
TEST(GltfFeatures, MadeTangentsFollowTheNormalMapsUvSet) {
    struct Case {
        const char* name;
        bool normal_map;
        int tex_coord;
        Vec3 tangent;
    } cases[] = {
        {"normal map on the first set", true, 0, {1, 0, 0}},
        {"normal map on the second set", true, 1, {0, 1, 0}},
        {"no normal map", false, 1, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        Quad q;
        // The corners (0,0), (1,0), (1,1), (0,1) get (0,0), (0,1), (1,1), (1,0), so u equals y and
        // grows along +y. In the first set u equals x. A tangent points the way u grows, hence
        // (0,1,0) against (1,0,0).
        q.prim.attributes["TEXCOORD_1"] =
            q.b.add_floats({0, 0, 0, 1, 1, 1, 1, 0}, TINYGLTF_TYPE_VEC2);
        auto& m = q.b.model.materials[0];
        if (c.normal_map) {
            m.normalTexture.index = 0;
            m.normalTexture.texCoord = c.tex_coord;
        } else {
            // The second set is in use here too, but by a map that needs no tangents, so they must
            // still follow the first set.
            m.occlusionTexture.index = 0;
            m.occlusionTexture.texCoord = c.tex_coord;
        }
        std::string err;
        auto scene = decode(q.glb(), &err);
        ASSERT_NE(scene, nullptr) << c.name << ": " << err;
        const Surface& s = scene->meshes[0]->surface(0);
        ASSERT_EQ(s.tangents.size(), 4u) << c.name;
        // Only the direction is compared; w, the sign of the bitangent, is left out.
        for (const Vec4& t : s.tangents)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[k], c.tangent[k], 1e-5f) << c.name;
    }
}

TEST(GltfFeatures, SamplerWrapAndFilterModesReachTheMaterial) {
    const int NEAREST = TINYGLTF_TEXTURE_FILTER_NEAREST, LINEAR = TINYGLTF_TEXTURE_FILTER_LINEAR,
              MIP = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    const int CLAMP = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE,
              MIRROR = TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT, REPEAT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    // Wrap s goes to u and wrap t to v. The last three rows give the two axes different modes, so
    // a swap would show. A texture without a sampler and a sampler whose filters are -1,
    // tinygltf's mark for unset, both have to end in repeat and linear with mipmaps.
    struct Case {
        bool sampler;
        int wrap_s, wrap_t, min_filter, mag_filter;
        TextureWrap u, v;
        TextureFilter filter;
    } cases[] = {
        {false, 0, 0, 0, 0, TextureWrap::Repeat, TextureWrap::Repeat, TextureFilter::LinearMipmap},
        {true, REPEAT, REPEAT, -1, -1, TextureWrap::Repeat, TextureWrap::Repeat,
         TextureFilter::LinearMipmap},
        {true, CLAMP, MIRROR, NEAREST, NEAREST, TextureWrap::ClampToEdge,
         TextureWrap::MirroredRepeat, TextureFilter::Nearest},
        {true, MIRROR, CLAMP, LINEAR, LINEAR, TextureWrap::MirroredRepeat, TextureWrap::ClampToEdge,
         TextureFilter::Linear},
        {true, REPEAT, CLAMP, MIP, LINEAR, TextureWrap::Repeat, TextureWrap::ClampToEdge,
         TextureFilter::LinearMipmap},
    };
    for (const Case& c : cases) {
        Quad q;
        if (c.sampler) {
            tinygltf::Sampler smp;
            smp.wrapS = c.wrap_s;
            smp.wrapT = c.wrap_t;
            smp.minFilter = c.min_filter;
            smp.magFilter = c.mag_filter;
            q.b.model.samplers.push_back(smp);
            // Texture 0 is the one the Quad constructor made for the base colour; until this line
            // it refers to no sampler.
            q.b.model.textures[0].sampler = 0;
        }
        std::string err;
        auto scene = decode(q.glb(), &err);
        ASSERT_NE(scene, nullptr) << err;
        auto* mat = dynamic_cast<SurfaceMaterial*>(scene->materials[0].get());
        ASSERT_NE(mat, nullptr);
        EXPECT_EQ(mat->wrap_u, c.u) << c.wrap_s;
        EXPECT_EQ(mat->wrap_v, c.v) << c.wrap_t;
        EXPECT_EQ(mat->filter, c.filter) << c.min_filter << " " << c.mag_filter;
    }
}

TEST(GltfFeatures, WhatIsNotReadIsSaidOncePerFile) {
    Quad q;
    tinygltf::Camera cam;
    cam.type = "perspective";
    cam.perspective.yfov = 1.0;
    cam.perspective.znear = 0.1;
    q.b.model.cameras.push_back(cam);
    tinygltf::Skin skin;
    // Joint 0 does not exist yet: it is the node that glb() adds below, the first in the model.
    skin.joints = {0};
    q.b.model.skins.push_back(skin);
    // A morph target needs one offset per vertex, hence twelve zeros for four corners.
    q.prim.targets.push_back(
        {{"POSITION", q.b.add_floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, TINYGLTF_TYPE_VEC3)}});
    q.prim.attributes["TEXCOORD_2"] = q.b.add_floats({0, 0, 0, 0, 0, 0, 0, 0}, TINYGLTF_TYPE_VEC2);
    // Listed as used but not as required, so the file still has to load and the extension is
    // merely reported.
    q.b.model.extensionsUsed = {"KHR_materials_clearcoat"};
    int before = warning_count();
    testing::internal::CaptureStderr();
    auto scene = decode(q.glb());
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(scene, nullptr);
    // Five different things are skipped, yet the count rises by one: they have to be gathered into
    // a single warning.
    EXPECT_EQ(warning_count(), before + 1) << err;
    for (const char* what : {"model.glb: not read:", "skins", "cameras", "morph targets",
                             "attribute TEXCOORD_2", "extension KHR_materials_clearcoat"})
        EXPECT_NE(err.find(what), std::string::npos) << what << " in " << err;

    // A plain file says nothing.
    Quad plain;
    before = warning_count();
    EXPECT_NE(decode(plain.glb()), nullptr);
    EXPECT_EQ(warning_count(), before);
}

}  // namespace
