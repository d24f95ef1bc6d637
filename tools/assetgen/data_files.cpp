/*
 * Builds the text of three JSON files in memory and returns each as a string; nothing here touches
 * the disk. The documents are ordered JSON, so keys come out in the order they are assigned and
 * the text stays the same from run to run. The world package is assembled from the same building
 * counts, surface sets and wall kinds that the generator loops over, and its paths are relative to
 * the resource root. A changed file name or folder must therefore be changed both here and in
 * generate.cpp, or the package would list a file that is not written.
 */
#include "tools/assetgen/data_files.h"

#include <nlohmann/json.hpp>

#include "engine/core/format.h"
#include "tools/assetgen/models.h"
#include "tools/assetgen/textures.h"

namespace orv::assetgen {

using nlohmann::ordered_json;

std::string vehicle_reference_json() {
    ordered_json doc;
    doc["source"] =
        "rounded published figures for typical cars of each class; assumed_fields are estimates";
    // A braced list in which each element is a pair starting with a string becomes a JSON object,
    // so every class below turns into an object and not an array of pairs.
    ordered_json classes;
    // The saloon's figures are the model's built-in defaults, so the game drives the same
    // with or without this file.
    classes["sedan"] = {{"name", "Saloon"},
                        {"mass_kg", 1619.0},
                        {"front_weight_fraction", 0.498},
                        {"wheelbase_m", 2.851},
                        {"track_m", 1.58},
                        {"cg_height_m", 0.55},
                        {"yaw_inertia_kgm2", 2530.0},
                        {"tyre_grip_mu", 0.94},
                        {"tyre_peak_slip_deg", 8.0},
                        {"tyre_load_sensitivity", 0.15},
                        {"steering_ratio", 15.0},
                        {"brake_decel_mps2", 11.5},
                        {"zero_to_100_s", 5.7},
                        {"brake_100_0_m", 33.6},
                        {"top_speed_kmh", 250.0},
                        {"slalom_kmh", 66.8}};
    // Braking distance and deceleration describe the same stop and should be edited together. From
    // 100 km/h, or 27.78 m/s, v * v / (2 * d) with d = 37.1 m gives 10.4 m/s2, the value entered
    // here.
    classes["hatchback"] = {{"name", "Hatchback"},
                            {"mass_kg", 1290.0},
                            {"front_weight_fraction", 0.61},
                            {"wheelbase_m", 2.62},
                            {"track_m", 1.53},
                            {"cg_height_m", 0.53},
                            {"yaw_inertia_kgm2", 1750.0},
                            {"tyre_grip_mu", 0.9},
                            {"tyre_peak_slip_deg", 7.5},
                            {"tyre_load_sensitivity", 0.16},
                            {"steering_ratio", 14.2},
                            {"brake_decel_mps2", 10.4},
                            {"zero_to_100_s", 9.6},
                            {"brake_100_0_m", 37.1},
                            {"top_speed_kmh", 200.0},
                            {"slalom_kmh", 63.5}};
    // The same check holds here: 27.78 * 27.78 / (2 * 38.2) is 10.1 m/s2.
    classes["suv"] = {{"name", "SUV"},
                      {"mass_kg", 2050.0},
                      {"front_weight_fraction", 0.53},
                      {"wheelbase_m", 2.9},
                      {"track_m", 1.64},
                      {"cg_height_m", 0.71},
                      {"yaw_inertia_kgm2", 3650.0},
                      {"tyre_grip_mu", 0.86},
                      {"tyre_peak_slip_deg", 8.5},
                      {"tyre_load_sensitivity", 0.17},
                      {"steering_ratio", 16.0},
                      {"brake_decel_mps2", 10.1},
                      {"zero_to_100_s", 7.9},
                      {"brake_100_0_m", 38.2},
                      {"top_speed_kmh", 210.0},
                      {"slalom_kmh", 60.0}};
    doc["classes"] = classes;
    // The value has to be one of the keys put into classes above.
    doc["active_class"] = "sedan";
    // These elements are plain strings and not pairs, so the braces give a JSON array. The names
    // must match the field keys used in each class.
    doc["assumed_fields"] = {"cg_height_m", "yaw_inertia_kgm2", "tyre_peak_slip_deg",
                             "tyre_load_sensitivity"};
    return doc.dump(2) + "\n";
}

// Each array element is one whole SDL mapping line, written as several adjacent literals that the
// compiler joins. The comma inside the last literal belongs to the mapping, while the one after
// the closing quote ends the element; losing the latter would merge two pads into one string. In
// the mappings bN is a button, aN an axis and h0.N a hat direction, and a sign before an axis
// takes only that half of it, which is how a pad without a hat gets its d-pad.
std::string pad_mappings_json() {
    // Cheap USB pads that share generic vendor ids, and one whose triggers SDL reads as
    // buttons; the GUIDs follow SDL 2's form (bus, vendor, product, version, little-endian).
    ordered_json doc = ordered_json::array({
        "03000000790000000600000010010000,DragonRise Generic USB Pad,a:b2,b:b1,x:b3,y:b0,back:b8,"
        "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
        "rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a4,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,"
        "dpright:h0.2,platform:Linux,",
        "030000000d0f00000900000010010000,HORI Pad 3 Turbo,a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,"
        "guide:b12,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b10,"
        "rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,"
        "dpright:h0.2,platform:Linux,",
        "03000000242f00006e00000011010000,USB Gamepad (SNES style),a:b1,b:b2,x:b0,y:b3,back:b8,"
        "start:b9,leftshoulder:b4,rightshoulder:b5,leftx:a0,lefty:a1,dpup:-a1,dpdown:+a1,"
        "dpleft:-a0,dpright:+a0,platform:Linux,",
        "05000000491900000204000000000000,Bluetooth Gamepad GP-B1,a:b0,b:b1,x:b3,y:b4,back:b10,"
        "start:b11,guide:b12,leftshoulder:b6,rightshoulder:b7,lefttrigger:a5,righttrigger:a4,"
        "leftstick:b13,rightstick:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,dpup:h0.1,"
        "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,platform:Linux,",
    });
    return doc.dump(2) + "\n";
}

std::string world_package_json() {
    ordered_json doc;
    doc["package"] = "world";
    ordered_json scenes = ordered_json::array();
    // Scenes hold the car and the library buildings, while the kit buildings go into the separate
    // meshes list.
    scenes.push_back("assets/car/hero_car.glb");
    // Library numbers are not padded, but kit numbers below have at least two digits: index 3
    // gives building_3.glb here and building_N03.glb there.
    for (int i = 0; i < LIBRARY_COUNT; ++i)
        scenes.push_back(strprintf("assets/buildings4/building_%d.glb", i));
    ordered_json meshes = ordered_json::array();
    for (int i = 0; i < KIT_COUNT; ++i)
        meshes.push_back(strprintf("assets/kit/building_N%02d.glb", i));
    // Colour maps are sRGB, data maps linear; all with mip-maps, as the game loads them.
    auto texture = [](const std::string& path, bool srgb) {
        return ordered_json{{"path", path}, {"srgb", srgb}, {"mipmaps", true}};
    };
    ordered_json textures = ordered_json::array();
    // Not the sky photo: only SKYPHOTO=1 shows it, and that stage decodes it when asked, so a
    // normal start neither waits for its 2048 x 1024 texels nor keeps them.
    for (const PbrSetDef& d : pbr_sets()) {
        // The last folder name is repeated as the file prefix, so a folder "a/b" gives
        // assets/tex/cc0/a/b/b_albedo.jpg. Without a slash find_last_of returns npos, adding 1
        // wraps it to 0, and the whole name is kept.
        std::string leaf = d.folder.substr(d.folder.find_last_of('/') + 1);
        std::string prefix = "assets/tex/cc0/" + d.folder + "/" + leaf + "_";
        textures.push_back(texture(prefix + "albedo.jpg", true));
        for (const char* data_map : {"normal.jpg", "rough.jpg", "ao.jpg"})
            textures.push_back(texture(prefix + data_map, false));
    }
    // Walls have just a colour and an occlusion image, both PNG, matching what write_wall
    // produces.
    for (const WallDef& w : wall_kinds()) {
        textures.push_back(texture("assets/tex/wall/" + w.kind + ".png", true));
        textures.push_back(texture("assets/tex/wall/" + w.kind + "_ao.png", false));
    }
    doc["scenes"] = scenes;
    doc["meshes"] = meshes;
    doc["textures"] = textures;
    return doc.dump(2) + "\n";
}

}  // namespace orv::assetgen
