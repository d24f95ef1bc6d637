// Builds small glTF models in memory with tinygltf and writes them as .glb bytes, so the
// loader's tests make their own files (a unit quad, a box, textures in the binary chunk).
#pragma once

#include <tiny_gltf.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/image_file.h"

namespace orv_test {

// Collects a model piece by piece. The add methods append to model and return the index of the new
// element, which is how glTF objects refer to each other, so build from the inside out: accessors,
// primitive, mesh, node, scene, and then the bytes. The model is public so that tests can change
// what has no method here.
class GltfBuilder {
  public:
    GltfBuilder() {
        model.asset.version = "2.0";
        // add_view writes into buffer 0 without checking for it, so it has to exist from the
        // start.
        model.buffers.emplace_back();
    }

    // Appends raw bytes to buffer 0 (4-byte aligned) and makes a buffer view of them.
    int add_view(const void* data, size_t size, int target = 0) {
        auto& buf = model.buffers[0].data;
        while (buf.size() % 4) buf.push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        // Taken after the padding and before the insert, so it is where the new data begins. With
        // 70 bytes in the buffer, two zeros are added and the offset is 72; a PNG of odd length
        // would otherwise leave the floats after it misaligned.
        v.byteOffset = buf.size();
        v.byteLength = size;
        v.target = target;
        const auto* p = static_cast<const unsigned char*>(data);
        buf.insert(buf.end(), p, p + size);
        model.bufferViews.push_back(v);
        return int(model.bufferViews.size()) - 1;
    }

    int add_floats(const std::vector<float>& values, int type) {
        int ncomp = tinygltf::GetNumComponentsInType(uint32_t(type));
        int view = add_view(values.data(), values.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER);
        tinygltf::Accessor a;
        a.bufferView = view;
        a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        // Twelve floats of VEC3 make 4 elements. The list should hold whole elements, since the
        // division drops a remainder.
        a.count = values.size() / size_t(ncomp);
        a.type = type;
        if (type == TINYGLTF_TYPE_VEC3) {
            // glTF demands bounds for positions; here each VEC3 accessor gets them. They start
            // inside out, so the first vertex replaces both, and i % 3 picks the component.
            a.minValues = {1e30, 1e30, 1e30};
            a.maxValues = {-1e30, -1e30, -1e30};
            for (size_t i = 0; i < values.size(); ++i) {
                a.minValues[i % 3] = std::min(a.minValues[i % 3], double(values[i]));
                a.maxValues[i % 3] = std::max(a.maxValues[i % 3], double(values[i]));
            }
        }
        model.accessors.push_back(a);
        return int(model.accessors.size()) - 1;
    }

    // Indices stored with the given component type (unsigned byte, short or int).
    int add_indices(const std::vector<uint32_t>& idx, int comp_type) {
        std::vector<unsigned char> bytes;
        int size = tinygltf::GetComponentSizeInBytes(uint32_t(comp_type));
        for (uint32_t i : idx) {
            unsigned char b[4];
            // The low bytes come first, so keeping the first size bytes narrows the index: 2 as a
            // short is 02 00. An index too big for the type is cut without notice, 300 as a byte
            // becoming 44.
            std::memcpy(b, &i, 4);  // little-endian hosts only, as the format is
            bytes.insert(bytes.end(), b, b + size);
        }
        int view = add_view(bytes.data(), bytes.size(), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        tinygltf::Accessor a;
        a.bufferView = view;
        a.componentType = comp_type;
        a.count = idx.size();
        a.type = TINYGLTF_TYPE_SCALAR;
        model.accessors.push_back(a);
        return int(model.accessors.size()) - 1;
    }

    // A PNG image in the binary chunk and a texture using it.
    int add_png_texture(const orv::ImageData& img) {
        std::vector<uint8_t> png = orv::encode_image_png(img);
        tinygltf::Image gi;
        // The image points at a buffer view and has no URI, so nothing is read from disk; glTF
        // then requires the MIME type.
        gi.bufferView = add_view(png.data(), png.size());
        gi.mimeType = "image/png";
        model.images.push_back(gi);
        tinygltf::Texture t;
        t.source = int(model.images.size()) - 1;
        model.textures.push_back(t);
        return int(model.textures.size()) - 1;
    }

    // A unit quad in the xy plane facing +z: four vertices, two triangles.
    tinygltf::Primitive quad(bool with_normals, bool with_uvs, int index_type, int material = -1) {
        tinygltf::Primitive p;
        // The corners run counter-clockwise seen from +z: (0,0), (1,0), (1,1), (0,1).
        p.attributes["POSITION"] =
            add_floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, TINYGLTF_TYPE_VEC3);
        if (with_normals)
            p.attributes["NORMAL"] =
                add_floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, TINYGLTF_TYPE_VEC3);
        if (with_uvs)
            p.attributes["TEXCOORD_0"] = add_floats({0, 1, 1, 1, 1, 0, 0, 0}, TINYGLTF_TYPE_VEC2);
        // Both triangles keep that winding and share the diagonal from corner 0 to corner 2, so
        // their faces agree with the +z normals.
        p.indices = add_indices({0, 1, 2, 0, 2, 3}, index_type);
        p.material = material;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        return p;
    }

    int add_mesh(const std::string& name, std::vector<tinygltf::Primitive> prims) {
        tinygltf::Mesh m;
        m.name = name;
        m.primitives = std::move(prims);
        model.meshes.push_back(m);
        return int(model.meshes.size()) - 1;
    }

    int add_node(const std::string& name, int mesh = -1) {
        tinygltf::Node n;
        n.name = name;
        n.mesh = mesh;
        model.nodes.push_back(n);
        return int(model.nodes.size()) - 1;
    }

    void set_scene(std::vector<int> roots) {
        // Any earlier scene is dropped, so index 0 below is the scene just given.
        model.scenes.clear();
        tinygltf::Scene s;
        s.nodes = std::move(roots);
        model.scenes.push_back(s);
        model.defaultScene = 0;
    }

    std::string glb() {
        // glTF does not allow a buffer of zero length, so an unused one is removed. After that
        // there is no buffer 0, and no data may be added to this builder.
        if (!model.buffers.empty() && model.buffers[0].data.empty()) model.buffers.clear();
        tinygltf::TinyGLTF writer;
        std::ostringstream out;
        // The last two flags are pretty printing, off, and binary output, on; gltf_text differs in
        // the second and gives JSON.
        writer.WriteGltfSceneToStream(&model, out, false, true);
        return out.str();
    }

    std::string gltf_text() {
        tinygltf::TinyGLTF writer;
        std::ostringstream out;
        writer.WriteGltfSceneToStream(&model, out, false, false);
        return out.str();
    }

    tinygltf::Model model;
};

// Fills an image with a fixed pattern in which neighbouring pixels and channels differ, so
// mixed-up rows or channels would show. Pixels are stored row by row with channels together: in a
// 4 x 4 image with 3 channels, pixel (1, 2) starts at (2 * 4 + 1) * 3 = 27 and its first value is
// 37 + 22 = 59.
inline orv::ImageData test_image(int w, int h, int channels) {
    orv::ImageData img;
    img.width = w;
    img.height = h;
    img.channels = channels;
    img.pixels.resize(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                img.pixels[(size_t(y) * w + x) * channels + c] =
                    uint8_t((x * 37 + y * 11 + c * 80) & 0xff);
    return img;
}

}  // namespace orv_test
