// The game started as a player starts it: stage 19 loads the shipped pad mappings from the
// generated asset tree, then finds no pad, before the boot screen reports the build done.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PadRunTest, ShippedMappingsAreLoadedAtStage19ThenThePadsAreScanned) {
    orv::test::TempDir tmp("orv_pad_run");
    const std::string dir = tmp.path();
    orv::test::ProgramRun r = orv::test::run_program(
        {"--headless", "--frames", "60", "--dt", "0.0166667"}, {.data_dir = dir});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    size_t first = r.out.find("[pad] mapping override: ");
    size_t scan = r.out.find("[pad] none\n");
    size_t done = r.out.find("[boot] build finished");
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(scan, std::string::npos) << r.out;
    ASSERT_NE(done, std::string::npos) << r.out;
    EXPECT_LT(first, scan);
    EXPECT_LT(scan, done);
    // Each override line shows the mapping's first 40 characters: its GUID, a comma and
    // the start of the pad's name.
    for (size_t at = first; at != std::string::npos && at < scan;
         at = r.out.find("[pad] mapping override: ", at + 1)) {
        size_t start = at + std::string("[pad] mapping override: ").size();
        size_t end = r.out.find('\n', start);
        EXPECT_EQ(end - start, 40u) << r.out.substr(at, end - at);
        EXPECT_EQ(r.out[start + 32], ',');
    }
}

}  // namespace
