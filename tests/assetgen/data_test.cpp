// The shipped data files: the vehicle reference in the form the dynamics model reads, and
// the pad mappings as an array of SDL mapping strings.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "engine/io/loader.h"
#include "engine/io/paths.h"
#include "tests/assetgen/assetgen_fixture.h"

using namespace orv::test;

namespace {

nlohmann::json read_json(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return nlohmann::json::parse(ss.str(), nullptr, false);
}

const char* PARAM_KEYS[] = {"mass_kg",        "front_weight_fraction", "wheelbase_m",
                            "track_m",        "cg_height_m",           "yaw_inertia_kgm2",
                            "tyre_grip_mu",   "tyre_peak_slip_deg",    "tyre_load_sensitivity",
                            "steering_ratio", "brake_decel_mps2",      "zero_to_100_s",
                            "brake_100_0_m",  "top_speed_kmh",         "slalom_kmh"};

}  // namespace

TEST(VehicleReference, HasTheClassesTheModelReads) {
    nlohmann::json doc = read_json(tree_root() + "/data/vehicle_reference.json");
    ASSERT_TRUE(doc.is_object());
    EXPECT_TRUE(doc["source"].is_string());
    EXPECT_EQ(doc["active_class"], "sedan");
    EXPECT_TRUE(doc.contains("assumed_fields"));
    ASSERT_TRUE(doc["classes"].is_object());
    for (const char* cls : {"sedan", "hatchback", "suv"}) {
        SCOPED_TRACE(cls);
        const nlohmann::json& row = doc["classes"][cls];
        ASSERT_TRUE(row.is_object());
        EXPECT_TRUE(row["name"].is_string());
        for (const char* k : PARAM_KEYS) EXPECT_TRUE(row.contains(k) && row[k].is_number()) << k;
        // Figures a car can have: weight split a fraction, grip below 1.2, lock ratio sane.
        EXPECT_GT(row["front_weight_fraction"].get<double>(), 0.3);
        EXPECT_LT(row["front_weight_fraction"].get<double>(), 0.7);
        EXPECT_GT(row["tyre_grip_mu"].get<double>(), 0.6);
        EXPECT_LT(row["tyre_grip_mu"].get<double>(), 1.2);
        EXPECT_GT(row["steering_ratio"].get<double>(), 10.0);
        EXPECT_GT(row["mass_kg"].get<double>(), 800.0);
    }
    // The default class drives exactly like the model's built-in figures.
    const nlohmann::json& sedan = doc["classes"]["sedan"];
    EXPECT_EQ(sedan["mass_kg"].get<double>(), 1619.0);
    EXPECT_EQ(sedan["wheelbase_m"].get<double>(), 2.851);
    EXPECT_EQ(sedan["tyre_grip_mu"].get<double>(), 0.94);
    EXPECT_EQ(sedan["steering_ratio"].get<double>(), 15.0);
}

TEST(PadMappings, AreSdlMappingStrings) {
    nlohmann::json doc = read_json(tree_root() + "/assets/pads/mappings.json");
    ASSERT_TRUE(doc.is_array());
    ASSERT_FALSE(doc.empty());
    for (const nlohmann::json& m : doc) {
        ASSERT_TRUE(m.is_string());
        std::string s = m.get<std::string>();
        SCOPED_TRACE(s);
        size_t comma = s.find(',');
        ASSERT_EQ(comma, 32u) << "the GUID is 32 hex digits";
        EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), 32u);
        size_t name_end = s.find(',', comma + 1);
        ASSERT_NE(name_end, std::string::npos);
        EXPECT_GT(name_end, comma + 1) << "no name";
        for (const char* b : {"a:", "b:", "leftx:", "lefty:", "platform:"})
            EXPECT_NE(s.find(b), std::string::npos) << b;
    }
}

// The boot screen decodes the world package in the background; everything it lists must be
// in the tree and decode, or the world would be built from half its files.
TEST(WorldPackage, ListsOnlyFilesThatDecode) {
    orv::set_resource_root(tree_root());
    orv::BackgroundLoader loader;
    ASSERT_EQ(loader.request("data/world.json", orv::LoadKind::ScenePackage), 0);
    ASSERT_EQ(loader.wait("data/world.json"), orv::LoadStatus::Loaded);
    std::shared_ptr<orv::ScenePackage> pkg = loader.fetch_package("data/world.json");
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->name, "world");
    EXPECT_EQ(pkg->failed, 0u);
    EXPECT_EQ(pkg->scenes.size(), 5u);
    EXPECT_EQ(pkg->meshes.size(), 5u);
    // Four maps of each surface set and two of each wall kind; the sky photo is left to the
    // stage that shows it.
    EXPECT_EQ(pkg->textures.size(), 7u * 4u + 7u * 2u);
    EXPECT_FALSE(pkg->texture("assets/tex/sky_noon.jpg"));
}
