// Writes seed inputs for the fuzz targets into two folders: settings-like key-value files,
// and .glb / .gltf models with textures, several index types and a node tree.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/io/config_file.h"
#include "tests/engine/io/gltf_fixture.h"

namespace {
void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds CONFIG_DIR GLTF_DIR\n");
        return 2;
    }
    std::string cfg_dir = argv[1], gltf_dir = argv[2];
    ::mkdir(cfg_dir.c_str(), 0755);
    ::mkdir(gltf_dir.c_str(), 0755);

    orv::ConfigFile cfg;
    cfg.set_int("video", "tier", 2);
    cfg.set_real("video", "render_scale", 0.75);
    cfg.set_bool("video", "show_fps", true);
    cfg.set_real("video", "nan", std::nan(""));
    cfg.set_text("controls", "mode", "say \"a = b\"\n\t\x01");
    write(cfg_dir + "/settings.cfg", cfg.to_text());
    write(cfg_dir + "/comments.cfg", "; c\n# d\n[a]\nx = -1e-300\ny = +4\n[a]\nx = inf\n");

    orv_test::GltfBuilder b;
    int tex = b.add_png_texture(orv_test::test_image(4, 4, 3));
    tinygltf::Material m;
    m.pbrMetallicRoughness.baseColorTexture.index = tex;
    m.pbrMetallicRoughness.metallicRoughnessTexture.index = tex;
    m.alphaMode = "MASK";
    b.model.materials.push_back(m);
    int mesh = b.add_mesh("q", {b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, 0),
                                b.quad(false, false, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)});
    int root = b.add_node("Root");
    int child = b.add_node("Child", mesh);
    b.model.nodes[root].children = {child};
    b.model.nodes[root].rotation = {0, 0.7071, 0, 0.7071};
    b.set_scene({root});
    write(gltf_dir + "/tree.glb", b.glb());
    write(gltf_dir + "/tree.gltf", b.gltf_text());

    orv_test::GltfBuilder q;
    q.set_scene({q.add_node(
        "Quad", q.add_mesh("quad", {q.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)}))});
    write(gltf_dir + "/quad.glb", q.glb());
    return 0;
}
