// Writes seed inputs for the fuzz targets into one folder per target under SEED_DIR:
// settings-like key-value files, saves, .glb / .gltf models with textures, several index
// types and a node tree, PNG and JPEG images, vehicle references and scene packages.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/io/config_file.h"
#include "engine/io/image_file.h"
#include "tests/engine/io/gltf_fixture.h"

namespace {
// Binary mode keeps the bytes as they are, and std::string carries its length, so zero bytes
// inside a .glb or an image survive. The stream is a temporary: the file is flushed and closed
// when the statement ends.
void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds SEED_DIR\n");
        return 2;
    }
    std::string base = argv[1];
    ::mkdir(base.c_str(), 0755);
    // mkdir makes one level only, so base has to exist before this is called. Its result is not
    // checked, which lets a second run reuse the folders that are already there.
    auto dir = [&](const char* name) {
        std::string d = base + "/" + name;
        ::mkdir(d.c_str(), 0755);
        return d;
    };
    std::string cfg_dir = dir("config"), gltf_dir = dir("gltf"), image_dir = dir("image"),
                veh_dir = dir("vehicle"), pkg_dir = dir("package"), save_dir = dir("world_files"),
                pad_dir = dir("pad");

    orv::ConfigFile cfg;
    cfg.set_int("video", "tier", 2);
    cfg.set_real("video", "render_scale", 0.75);
    cfg.set_bool("video", "show_fps", true);
    // The config fuzz target compares values after a round trip. If the reader accepts this entry,
    // ConfigValue's == has to hold two NaNs equal, or the target aborts on its own seed.
    cfg.set_real("video", "nan", std::nan(""));
    // Quotes, an equals sign, a newline, a tab and a control byte all sit inside one value, so the
    // writer must escape whatever would otherwise end the value or the line.
    cfg.set_text("controls", "mode", "say \"a = b\"\n\t\x01");
    write(cfg_dir + "/settings.cfg", cfg.to_text());
    // Written by hand to reach syntax beyond the writer's output above: both comment signs, a
    // leading plus, a tiny exponent, and a section and key that come twice with different values.
    write(cfg_dir + "/comments.cfg", "; c\n# d\n[a]\nx = -1e-300\ny = +4\n[a]\nx = inf\n");

    orv_test::GltfBuilder b;
    int tex = b.add_png_texture(orv_test::test_image(4, 4, 3));
    tinygltf::Material m;
    m.pbrMetallicRoughness.baseColorTexture.index = tex;
    // Both material slots point at the same texture index, so one image is reached by two
    // references.
    m.pbrMetallicRoughness.metallicRoughnessTexture.index = tex;
    m.alphaMode = "MASK";
    b.model.materials.push_back(m);
    // Two primitives in one mesh, with 8-bit and 32-bit indices. The quad model further down uses
    // 16-bit ones, which completes the index types glTF allows.
    int mesh = b.add_mesh("q", {b.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, 0),
                                b.quad(false, false, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)});
    int root = b.add_node("Root");
    int child = b.add_node("Child", mesh);
    b.model.nodes[root].children = {child};
    // A glTF quaternion is x, y, z, w, so this is a quarter turn about Y: 2 * acos(0.7071) is
    // about 90 degrees.
    b.model.nodes[root].rotation = {0, 0.7071, 0, 0.7071};
    // Only the root is listed; the child, and the mesh on it, is reached through the root's
    // children.
    b.set_scene({root});
    write(gltf_dir + "/tree.glb", b.glb());
    write(gltf_dir + "/tree.gltf", b.gltf_text());

    orv_test::GltfBuilder q;
    // Works from the inside out: the mesh must exist before the node can name its index, and the
    // node before the scene can.
    q.set_scene({q.add_node(
        "Quad", q.add_mesh("quad", {q.quad(true, true, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)}))});
    write(gltf_dir + "/quad.glb", q.glb());

    // The first byte of an image seed is the channel count asked for.
    for (int c = 1; c <= 4; ++c) {
        std::vector<uint8_t> png = orv::encode_image_png(orv_test::test_image(9, 7, c));
        // For c = 3 the file is a byte of value 3 followed by a three-channel PNG. The file as a
        // whole is therefore no valid PNG, despite its extension.
        write(image_dir + "/c" + std::to_string(c) + ".png",
              std::string(1, char(c)) + std::string(png.begin(), png.end()));
    }
    // Grey and colour only, as JPEG carries no alpha channel.
    for (int c : {1, 3}) {
        std::vector<uint8_t> jpg = orv::encode_image_jpeg(orv_test::test_image(20, 12, c), 80);
        // Here the count asked for is 0 whatever c is, a value the PNG seeds do not use. string(1,
        // char(0)) really holds one zero byte, where a "" literal would add nothing.
        write(image_dir + "/c" + std::to_string(c) + ".jpg",
              std::string(1, char(0)) + std::string(jpg.begin(), jpg.end()));
    }

    // The sedan is filled in, while the hatch has a null mass and a number for its name, so one
    // seed holds both well-typed and mistyped fields.
    write(veh_dir + "/reference.json", R"({"source": "seed", "active_class": "sedan",
 "classes": {"sedan": {"name": "Saloon", "mass_kg": 1619.0, "front_weight_fraction": 0.498,
  "wheelbase_m": 2.851, "track_m": 1.58, "cg_height_m": 0.55, "yaw_inertia_kgm2": 2530.0,
  "tyre_grip_mu": 0.94, "tyre_peak_slip_deg": 8.0, "tyre_load_sensitivity": 0.15,
  "steering_ratio": 15.0, "brake_decel_mps2": 11.5, "zero_to_100_s": 5.7,
  "brake_100_0_m": 33.6, "top_speed_kmh": 250.0, "slalom_kmh": 66.8},
  "hatch": {"mass_kg": null, "name": 7}},
 "assumed_fields": ["cg_height_m", "yaw_inertia_kgm2"]})");

    // Textures come in both shapes, a bare path and an object with flags.
    write(pkg_dir + "/world.json", R"({"package": "world",
 "scenes": ["assets/buildings4/building_0.glb"], "meshes": ["assets/kit/building_N00.glb"],
 "textures": ["assets/tex/sky_noon.jpg",
  {"path": "assets/tex/wall/brick.png", "srgb": true, "mipmaps": false}]})");

    write(pad_dir + "/mappings.json", R"([
 "03000000790000000600000010010000,DragonRise Generic USB Pad,a:b2,b:b1,x:b3,y:b0,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftx:a0,lefty:a1,rightx:a3,righty:a4,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,platform:Linux,",
 "03000000242f00006e00000011010000,USB Gamepad (SNES style),a:b1,b:b2,leftx:a0,lefty:a1,dpup:-a1,dpdown:+a1,dpleft:-a0,dpright:+a0,platform:Linux,",
 "05000000491900000204000000000000,Pad \u00e9\u4e2d\ud83c\udfae,lefttrigger:a5~,righttrigger:+a4,platform:Windows,",
 "xinput,XInput Controller,a:b0,b:b1,", 7, null, ["0300"]])");

    orv::ConfigFile save;
    save.set_real("car", "x", 3.75);
    save.set_real("car", "z", -12.5);
    save.set_real("car", "heading", 2.5);
    save.set_int("game", "coins", 137);
    save.set_real("game", "fuel", 12.25);
    write(save_dir + "/save.cfg", save.to_text());
    // The same text as config/settings.cfg, so this folder holds a settings file beside the save.
    write(save_dir + "/settings.cfg", cfg.to_text());
    return 0;
}
