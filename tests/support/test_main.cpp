// Test entry point for every test executable: each test process gets its own fresh per-user
// data folder (XDG_DATA_HOME), so tests never read or write the real user's settings and
// saves, and tests running in parallel never see each other's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/orv-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (dir) setenv("XDG_DATA_HOME", dir, 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (dir) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return rc;
}
