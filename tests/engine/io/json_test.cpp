/*
 * Checks how JSON is read from text and from files when the input is broken, of the wrong shape or
 * too large. Text goes through parse_json and the typed getters, which fall back to the caller's
 * default. The file tests write into a temporary folder, make it the resource root and read by
 * relative name, then clear the root again before the folder is removed.
 */
#include "engine/io/json.h"

#include <gtest/gtest.h>

#include "engine/io/paths.h"
#include "tests/engine/io/io_fixture.h"

using namespace orv;

namespace {

TEST(Json, DocumentsThatAreNotObjectsGiveTheDefaults) {
    const char* texts[] = {"[1, 2, 3]",
                           "42",
                           "\"text\"",
                           "null",
                           "garbage {",
                           "",
                           "{\"a\": ",
                           "\xff\xfe\x00 binary",
                           "{\"mass_kg\": \"heavy\"}"};
    for (const char* t : texts) {
        Json doc = parse_json(t);
        EXPECT_DOUBLE_EQ(json_real(doc, "mass_kg", 1619.0), 1619.0) << t;
        EXPECT_EQ(json_string(doc, "source", "defaults"), "defaults") << t;
        EXPECT_TRUE(json_bool(doc, "on", true)) << t;
    }
    // Broken text comes back as a discarded value and not as an exception, which is what lets the
    // getters above run on it.
    EXPECT_TRUE(parse_json("garbage {").is_discarded());
    Json ok = parse_json(R"({"mass_kg": 1500, "source": "ref", "on": false})");
    // Each fallback here differs from the stored value, so a getter that just returned its
    // fallback would fail.
    EXPECT_DOUBLE_EQ(json_real(ok, "mass_kg", 0), 1500.0);
    EXPECT_EQ(json_string(ok, "source", ""), "ref");
    EXPECT_FALSE(json_bool(ok, "on", true));
}

TEST(Json, FilesMissingOrBadAreNotObjects) {
    orv_test::TempDir dir;
    set_resource_root(dir.path);
    orv_test::write_bytes(dir.file("good.json"), "{\"a\": 1}");
    orv_test::write_bytes(dir.file("bad.json"), "{\"a\": 1");
    EXPECT_TRUE(read_json_file("good.json").is_object());
    EXPECT_FALSE(read_json_file("bad.json").is_object());
    EXPECT_FALSE(read_json_file("none.json").is_object());
    // An absolute path is read as it stands, without the root in front.
    EXPECT_TRUE(read_json_file(dir.file("good.json")).is_object());
    set_resource_root("");
}

}  // namespace

namespace {

// A raw NUL is never valid JSON; a parser that stopped at it would take what came before.
TEST(Json, TextHoldingANulIsRefused) {
    // The lengths are given because a string built from a bare literal would end at the first NUL.
    // In the second case 8 bytes of valid object, the NUL and 7 bytes of garbage make 16.
    const std::string cases[] = {
        std::string("123\0", 4),
        std::string("{\"a\": 1}\0garbage", 16),
        std::string("{\"a\": \"x\0y\"}", 12),
        std::string("\0{}", 3),
    };
    for (const std::string& t : cases) {
        Json doc = parse_json(t);
        EXPECT_TRUE(doc.is_discarded()) << t.size() << " bytes, first " << t.substr(0, 4);
    }
    // The same object without the NUL parses, so the NUL alone caused the refusal.
    EXPECT_EQ(parse_json("{\"a\": 1}").value("a", 0), 1);
}

TEST(Json, FilesOverTheCapAreRefusedUnread) {
    orv_test::TempDir dir;
    set_resource_root(dir.path);
    // A valid array just over the cap: refused by its size alone.
    std::string big = "[" + std::string(MAX_JSON_BYTES, ' ') + "]";
    orv_test::write_bytes(dir.file("big.json"), big);
    EXPECT_TRUE(read_json_file("big.json").is_discarded());
    // The text parser keeps the same limit: two brackets around MAX_JSON_BYTES spaces are two
    // bytes too many.
    EXPECT_TRUE(parse_json(big).is_discarded());
    set_resource_root("");
}

}  // namespace
