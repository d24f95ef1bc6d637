// Shared helpers of the asset tests: where the generator and the tree the build wrote live,
// image decoding, and reading a .glb back into positions per material.
#pragma once

#include <stb_image.h>
#include <tiny_gltf.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace orv::test {

// The build folder: ORV_BINARY is build/programs/orvandel.
inline std::filesystem::path build_dir() {
    // The first parent_path drops the file name, the second the programs folder.
    return std::filesystem::path(ORV_BINARY).parent_path().parent_path();
}
inline std::string assetgen_exe() {
    return (build_dir() / "tools" / "assetgen" / "assetgen").string();
}
inline std::string tree_root() {
    return build_dir().string();
}

// Decoded image bytes, row by row with the channels of a pixel side by side.
struct Pixels {
    int w = 0, h = 0, c = 0;
    std::vector<uint8_t> v;
    // With w = 4 and c = 3, at(1, 2, 0) reads byte (2 * 4 + 1) * 3 = 27. The caller keeps x, y and
    // k in range.
    uint8_t at(int x, int y, int k) const { return v[(size_t(y) * w + x) * c + k]; }
};

inline Pixels load_pixels(const std::string& path) {
    Pixels p;
    int c = 0;
    // The final 0 keeps the file's own channel count. If decoding fails, c stays 0 and v stays
    // empty, which is how a caller can tell.
    unsigned char* d = stbi_load(path.c_str(), &p.w, &p.h, &c, 0);
    if (d) {
        p.c = c;
        p.v.assign(d, d + size_t(p.w) * p.h * c);
        stbi_image_free(d);
    }
    return p;
}

// A model read back: every triangle's corners grouped by material name.
struct LoadedModel {
    bool ok = false;
    std::string error;
    tinygltf::Model gltf;
    std::map<std::string, std::vector<Vec3>> corners;  // by material name
    size_t triangles = 0;
    // Starts inside out, so the first corner sets both ends; a model with no corners keeps these
    // values.
    Vec3 lo{1e30f}, hi{-1e30f};
};

inline LoadedModel load_glb(const std::string& path) {
    LoadedModel out;
    tinygltf::TinyGLTF loader;
    std::string warn;
    out.ok = loader.LoadBinaryFromFile(&out.gltf, &out.error, &warn, path);
    // On failure the error text is set and no corners are collected.
    if (!out.ok) return out;
    const tinygltf::Model& g = out.gltf;
    for (const tinygltf::Mesh& mesh : g.meshes)
        for (const tinygltf::Primitive& prim : mesh.primitives) {
            // Throws if the primitive has no POSITION attribute.
            const tinygltf::Accessor& pa = g.accessors[size_t(prim.attributes.at("POSITION"))];
            const tinygltf::BufferView& pv = g.bufferViews[size_t(pa.bufferView)];
            // Positions are read as tightly packed float triples.
            const float* pos = reinterpret_cast<const float*>(
                &g.buffers[size_t(pv.buffer)].data[pv.byteOffset + pa.byteOffset]);
            const tinygltf::Accessor& ia = g.accessors[size_t(prim.indices)];
            const tinygltf::BufferView& iv = g.bufferViews[size_t(ia.bufferView)];
            const unsigned char* ib =
                &g.buffers[size_t(iv.buffer)].data[iv.byteOffset + ia.byteOffset];
            std::string mat = prim.material >= 0 ? g.materials[size_t(prim.material)].name : "";
            for (size_t i = 0; i < ia.count; ++i) {
                // Indices must be 16 or 32 bits wide; whatever is not unsigned short is read as 32
                // bits.
                uint32_t k = ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                                 ? reinterpret_cast<const uint16_t*>(ib)[i]
                                 : reinterpret_cast<const uint32_t*>(ib)[i];
                Vec3 p(pos[k * 3], pos[k * 3 + 1], pos[k * 3 + 2]);
                // Indices are expanded, so a shared vertex is stored once per use: a quad of 4
                // vertices and 6 indices adds 6 corners and 2 triangles.
                out.corners[mat].push_back(p);
                out.lo = glm::min(out.lo, p);
                out.hi = glm::max(out.hi, p);
            }
            out.triangles += ia.count / 3;
        }
    return out;
}

// The plain mean of the points, so a corner listed twice counts twice. An empty list gives zero
// instead of a division by zero.
inline Vec3 centroid(const std::vector<Vec3>& pts) {
    Vec3 c(0);
    for (const Vec3& p : pts) c += p;
    return pts.empty() ? c : c / float(pts.size());
}

}  // namespace orv::test
