// Hostile vehicle reference files: values outside what a road car can have, and documents
// nested far deeper than any real one. None may turn the car into NaN or take the reader down.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "game/vehicle_model.h"

namespace orv {
namespace {

// Writes the text by its length, NUL bytes included, which the last test depends on.
std::string root_with_reference(const std::string& text) {
    char tmpl[] = "/tmp/orv_vehguard_XXXXXX";
    std::string root = mkdtemp(tmpl);
    ::mkdir((root + "/data").c_str(), 0755);
    std::ofstream(root + "/data/vehicle_reference.json", std::ios::binary) << text;
    return root;
}

// What one load printed to each stream, and how many warnings it added.
struct Loaded {
    std::string out, err;
    int warnings = 0;
};

Loaded load(VehicleModel& veh, const std::string& doc) {
    std::string root = root_with_reference(doc);
    // The count runs on across tests, so only the difference belongs to this load.
    int before = warning_count();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    veh.load_reference(root);
    Loaded l;
    l.out = testing::internal::GetCapturedStdout();
    l.err = testing::internal::GetCapturedStderr();
    l.warnings = warning_count() - before;
    // Removed once the load has read it; one document here is over 64 MiB and should not pile up
    // in /tmp.
    std::system(("rm -rf '" + root + "'").c_str());
    return l;
}

// The value goes in unquoted, so it arrives as whatever JSON it spells: "mass_kg" and "2200" end
// in {"sedan": {"mass_kg": 2200}}.
std::string row_doc(const std::string& key, const std::string& value) {
    return R"({"source": "s", "classes": {"sedan": {")" + key + "\": " + value + "}}}";
}

// A drive through the whole range of inputs stays finite.
void expect_finite_drive(const VehicleModel& veh, const std::string& what) {
    // Lateral velocity and yaw rate are fed back into the next step, so one NaN or infinity would
    // spread. The 120 steps make two seconds at 30 m/s: the first half speeding up at 7, the
    // second braking at 11.5, with the steering swinging both ways.
    double vy = 0.0, r = 0.0;
    for (int i = 0; i < 120; ++i) {
        StepResult res =
            veh.step(30.0, vy, r, 0.35 * std::sin(i * 0.3), i < 60 ? 7.0 : -11.5, 1.0 / 60.0);
        vy = res.vy;
        r = res.r;
        // ASSERT leaves only this helper, so the caller goes on to its next case.
        ASSERT_TRUE(std::isfinite(vy) && std::isfinite(r) && std::isfinite(res.fz_f))
            << what << " at step " << i;
    }
    EXPECT_TRUE(std::isfinite(veh.steer_lock_deg(12.0))) << what;
}

TEST(VehicleReferenceGuard, EveryKeyHasAPlausibleRange) {
    // The extreme values are valid doubles, so it takes a range check to refuse them. A test for
    // "above zero" would let 1e-300 through, and 1e308 kg times 9.81 already overflows to
    // infinity.
    struct Case {
        const char* key;
        const char* value;
        bool kept;  // the file's value is taken
    } cases[] = {
        {"mass_kg", "1e308", false},
        {"mass_kg", "1e-300", false},
        {"mass_kg", "50", false},
        {"mass_kg", "2200", true},
        {"front_weight_fraction", "0", false},
        {"front_weight_fraction", "1.5", false},
        {"front_weight_fraction", "0.6", true},
        {"wheelbase_m", "1e300", false},
        {"wheelbase_m", "3.1", true},
        {"track_m", "0.0001", false},
        {"cg_height_m", "-1", false},
        {"cg_height_m", "1e200", false},
        {"cg_height_m", "0.7", true},
        {"yaw_inertia_kgm2", "1e-10", false},
        {"tyre_grip_mu", "1e308", false},
        {"tyre_grip_mu", "-0.5", false},
        {"tyre_grip_mu", "0", true},  // no grip at all is still a car, on ice
        {"tyre_peak_slip_deg", "1e10", false},
        {"tyre_peak_slip_deg", "0", true},
        {"tyre_load_sensitivity", "-40", false},
        {"tyre_load_sensitivity", "1e300", false},
        {"tyre_load_sensitivity", "0.3", true},
        {"steering_ratio", "-3", false},
        {"steering_ratio", "1e300", false},
        {"steering_ratio", "0.5", true},  // below 1 counts as 1 for the lock
        {"brake_decel_mps2", "1e308", false},
        {"top_speed_kmh", "-250", false},
        {"slalom_kmh", "70", true},
    };
    for (const Case& c : cases) {
        VehicleModel veh;
        Loaded l = load(veh, row_doc(c.key, c.value));
        std::string what = std::string(c.key) + " = " + c.value;
        // A refused value must give back the default itself, not the nearest end of the range.
        double want = c.kept ? std::strtod(c.value, nullptr) : VehicleModel::defaults().at(c.key);
        EXPECT_DOUBLE_EQ(veh.p.get(c.key), want) << what;
        EXPECT_EQ(l.warnings, c.kept ? 0 : 1) << what;
        if (!c.kept) {
            // The warning has to name the key, so that whoever edits the file can find the bad
            // entry.
            EXPECT_NE(l.err.find(c.key), std::string::npos) << what << ": " << l.err;
        }
        // Kept values are driven too, since a grip or peak slip of 0 is accepted and must not lead
        // to a division by zero.
        expect_finite_drive(veh, what);
    }
    // Every parameter has a range, and every default lies inside its own.
    for (const auto& [key, v] : VehicleModel::defaults()) {
        // Both ends of the range are inclusive. A parameter added to the defaults without a range
        // fails here.
        auto range = VehicleModel::range_of(key);
        ASSERT_TRUE(range.has_value()) << key;
        EXPECT_TRUE(v >= range->first && v <= range->second) << key;
    }
}

// What a hundred thousand nested arrays do to each member that the reader looks at.
TEST(VehicleReferenceGuard, DeeplyNestedValuesAreRefusedWithoutBeingCopied) {
    // The brackets balance, so the text is well-formed JSON and only its depth is unusual.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string doc;
        const char* source;  // ref_source afterwards
        // False only where the list itself is the nested value; it must then end up empty, not
        // absent.
        bool assumed_kept;
    } cases[] = {
        {R"({"source": )" + deep + "}", "unknown", true},
        {R"({"source": "s", "assumed_fields": )" + deep + "}", "s", false},
        {R"({"source": "s", "active_class": )" + deep + "}", "s", true},
        {R"({"source": "s", "classes": {"sedan": {"name": )" + deep + "}}}", "s", true},
        {R"({"source": "s", "classes": {"sedan": {"mass_kg": )" + deep + "}}}", "s", true},
        {R"({"source": {"a": [1, 2]}, "assumed_fields": ["cg_height_m", 2, null]})", "unknown",
         true},
    };
    for (const Case& c : cases) {
        VehicleModel veh;
        Loaded l = load(veh, c.doc);
        // Messages show the first 60 characters, as the nested documents run to 200,000.
        EXPECT_EQ(veh.ref_source, c.source) << c.doc.substr(0, 60);
        // Exactly one warning for each document. In the last case it is for the object given as
        // source, so the entries in assumed_fields that are not text add none.
        EXPECT_EQ(l.warnings, 1) << c.doc.substr(0, 60) << "\n" << l.err;
        ASSERT_TRUE(veh.p.assumed.has_value());
        if (!c.assumed_kept) {
            EXPECT_TRUE(veh.p.assumed->empty());
        }
        // The nested member costs only itself: the load still finishes, with the default mass and
        // its summary line.
        EXPECT_EQ(veh.p.get("mass_kg"), 1619.0);
        EXPECT_EQ(l.out.rfind("[veh] reference=", 0), 0u) << l.out;
    }
}

// Both documents begin with a complete, valid reference whose source is "s". A reader that stopped
// at the NUL or ignored the size would take it, so finding "defaults" shows that the whole text
// was refused.
TEST(VehicleReferenceGuard, TextWithANulOrOverTheCapIsNotAReference) {
    const std::string good = R"({"source": "s", "classes": {"sedan": {"mass_kg": 900}}})";
    // The explicit length of 5 keeps the NUL, where a plain literal would end at once. The padding
    // brings the second document to 64 MiB plus one byte, and since trailing spaces are valid
    // JSON, its size alone rules it out.
    const std::string docs[] = {
        good + std::string("\0junk", 5),
        // A good document padded past the 64 MiB that any JSON file may have.
        good + std::string((size_t(64) << 20) + 1 - good.size(), ' '),
    };
    for (const std::string& d : docs) {
        VehicleModel veh;
        load(veh, d);
        EXPECT_EQ(veh.ref_source, "defaults");
        EXPECT_EQ(veh.p.get("mass_kg"), 1619.0);
    }
}

}  // namespace
}  // namespace orv
