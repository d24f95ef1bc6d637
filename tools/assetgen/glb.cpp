/*
 * Converts a model into a single binary glTF file with its textures embedded. Textures, materials
 * and surfaces are added in the model's own order, so the indices stored in the model can be used
 * unchanged in the output. All image, vertex and index bytes go through one packer into one
 * buffer, and the finished document is serialised in memory before the file is opened.
 */
#include "tools/assetgen/glb.h"

#include <tiny_gltf.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace orv::assetgen {

namespace {

// Appends raw bytes to the buffer and registers the views and accessors that describe them. It
// keeps references into the glTF model, so no further buffer may be added while it is in use:
// growing the buffer list could move the data.
struct Packer {
    tinygltf::Model& m;
    std::vector<unsigned char>& data;

    // Returns the index of the new view. The padding comes first so that each view starts on a
    // multiple of 4, as float and 32-bit index data need: after 6 bytes of indices the next view
    // starts at 8.
    int view(const void* bytes, size_t size, int target) {
        while (data.size() % 4) data.push_back(0);
        tinygltf::BufferView bv;
        bv.buffer = 0;
        // Must be read after the padding and before the insert, or the view would point at the
        // wrong bytes.
        bv.byteOffset = data.size();
        bv.byteLength = size;
        bv.target = target;
        auto* p = static_cast<const unsigned char*>(bytes);
        data.insert(data.end(), p, p + size);
        m.bufferViews.push_back(bv);
        return int(m.bufferViews.size()) - 1;
    }

    // Describes how a view is to be read and returns the accessor's index. The bounds may stay
    // empty; glTF demands them for positions, the one caller that passes them.
    int accessor(int bv, int comp, int type, size_t count, std::vector<double> mn = {},
                 std::vector<double> mx = {}) {
        tinygltf::Accessor a;
        a.bufferView = bv;
        a.componentType = comp;
        a.type = type;
        a.count = count;
        a.minValues = std::move(mn);
        a.maxValues = std::move(mx);
        m.accessors.push_back(a);
        return int(m.accessors.size()) - 1;
    }
};

}  // namespace

bool write_glb(const std::string& path, const Model& model) {
    tinygltf::Model g;
    g.asset.version = "2.0";
    g.asset.generator = "orvandel assetgen";
    // The buffer has to exist before the packer takes a reference to its data.
    g.buffers.resize(1);
    Packer pk{g, g.buffers[0].data};

    tinygltf::Sampler smp;
    smp.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    smp.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    smp.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
    smp.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
    // All textures share this sampler as index 0, and a model without textures gets none.
    if (!model.textures.empty()) g.samplers.push_back(smp);
    for (const TextureDef& t : model.textures) {
        tinygltf::Image im;
        im.name = t.name;
        im.mimeType = "image/png";
        // The PNG bytes are stored as they are. Target 0 leaves the view without a vertex or index
        // role.
        im.bufferView = pk.view(t.png.data(), t.png.size(), 0);
        g.images.push_back(im);
        tinygltf::Texture tex;
        tex.source = int(g.images.size()) - 1;
        tex.sampler = 0;
        g.textures.push_back(tex);
    }

    for (const MaterialDef& md : model.materials) {
        tinygltf::Material mat;
        mat.name = md.name;
        mat.pbrMetallicRoughness.baseColorFactor = {md.base.r, md.base.g, md.base.b, md.base.a};
        mat.pbrMetallicRoughness.metallicFactor = md.metallic;
        mat.pbrMetallicRoughness.roughnessFactor = md.roughness;
        // A negative index means the material has no such map, and the glTF field then keeps its
        // unset default.
        if (md.base_tex >= 0) mat.pbrMetallicRoughness.baseColorTexture.index = md.base_tex;
        if (md.mr_tex >= 0) mat.pbrMetallicRoughness.metallicRoughnessTexture.index = md.mr_tex;
        if (md.normal_tex >= 0) mat.normalTexture.index = md.normal_tex;
        if (md.ao_tex >= 0) mat.occlusionTexture.index = md.ao_tex;
        if (md.emissive != Vec3(0))
            mat.emissiveFactor = {md.emissive.r, md.emissive.g, md.emissive.b};
        mat.alphaMode = md.blend ? "BLEND" : "OPAQUE";
        mat.doubleSided = md.double_sided;
        g.materials.push_back(mat);
    }

    tinygltf::Mesh mesh;
    mesh.name = model.name;
    for (const Surface& s : model.surfaces()) {
        // Skipping empty surfaces avoids zero-length accessors, which glTF does not allow.
        if (s.idx.empty()) continue;
        const MaterialDef& md = model.materials[size_t(s.material)];
        size_t n = s.v.size();
        // One tightly packed array per attribute. Vertex 2, for example, fills pos 6 to 8, uv 4 to
        // 5 and tan 8 to 11.
        std::vector<float> pos(n * 3), nrm(n * 3), uv(n * 2), tan(n * 4);
        // The bounds start inside out, so the first vertex replaces both ends.
        std::vector<double> mn{1e30, 1e30, 1e30}, mx{-1e30, -1e30, -1e30};
        for (size_t i = 0; i < n; ++i) {
            const Vertex& v = s.v[i];
            for (int k = 0; k < 3; ++k) {
                pos[i * 3 + k] = v.p[k];
                nrm[i * 3 + k] = v.n[k];
                mn[size_t(k)] = std::min(mn[size_t(k)], double(v.p[k]));
                mx[size_t(k)] = std::max(mx[size_t(k)], double(v.p[k]));
            }
            uv[i * 2] = v.uv.x;
            uv[i * 2 + 1] = v.uv.y;
            for (int k = 0; k < 4; ++k) tan[i * 4 + k] = v.t[k];
        }
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.material = s.material;
        const int ARRAY = TINYGLTF_TARGET_ARRAY_BUFFER, FLOAT = TINYGLTF_COMPONENT_TYPE_FLOAT;
        prim.attributes["POSITION"] = pk.accessor(pk.view(pos.data(), pos.size() * 4, ARRAY), FLOAT,
                                                  TINYGLTF_TYPE_VEC3, n, mn, mx);
        prim.attributes["NORMAL"] =
            pk.accessor(pk.view(nrm.data(), nrm.size() * 4, ARRAY), FLOAT, TINYGLTF_TYPE_VEC3, n);
        prim.attributes["TEXCOORD_0"] =
            pk.accessor(pk.view(uv.data(), uv.size() * 4, ARRAY), FLOAT, TINYGLTF_TYPE_VEC2, n);
        // Tangents are written only where a normal map uses them, which saves 16 bytes a vertex
        // elsewhere.
        if (md.normal_tex >= 0)
            prim.attributes["TANGENT"] = pk.accessor(pk.view(tan.data(), tan.size() * 4, ARRAY),
                                                     FLOAT, TINYGLTF_TYPE_VEC4, n);
        const int ELEMENTS = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
        // Below 65536 vertices the highest index is at most 65534, so 16 bits are enough and
        // 65535, which glTF reserves for primitive restart, cannot occur.
        if (n < 65536) {
            std::vector<uint16_t> idx(s.idx.begin(), s.idx.end());
            prim.indices = pk.accessor(pk.view(idx.data(), idx.size() * 2, ELEMENTS),
                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR,
                                       idx.size());
        } else {
            // The indices are copied straight from the surface, which relies on its elements being
            // 4 bytes wide.
            prim.indices = pk.accessor(pk.view(s.idx.data(), s.idx.size() * 4, ELEMENTS),
                                       TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                                       s.idx.size());
        }
        mesh.primitives.push_back(prim);
    }
    g.meshes.push_back(mesh);

    // Viewers reach the mesh through the default scene and this single node, which has no
    // transform, so vertex positions are kept as modelled.
    tinygltf::Node node;
    node.name = model.name;
    node.mesh = 0;
    g.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.name = model.name;
    scene.nodes = {0};
    g.scenes.push_back(scene);
    g.defaultScene = 0;
    while (g.buffers[0].data.size() % 4) g.buffers[0].data.push_back(0);

    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    // The two flags ask for no pretty printing and for the binary form. A failure here returns
    // before the file is opened, so an existing one stays untouched.
    if (!writer.WriteGltfSceneToStream(&g, out, false, true)) return false;
    // The stream does not create folders, so the caller must have made the parent folder first, as
    // write_model does.
    std::ofstream f(path, std::ios::binary);
    std::string bytes = out.str();
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

}  // namespace orv::assetgen
