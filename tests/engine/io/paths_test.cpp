/*
 * Checks how relative names become full paths, for game resources and for the user's own files.
 * The resource root is either set explicitly or found by walking up the folders; the user folder
 * is either set explicitly or derived from XDG_DATA_HOME and HOME. These settings and the
 * environment belong to the whole process, so the tests pass an empty string to drop an explicit
 * folder, both before relying on the environment and when they finish.
 */
#include "engine/io/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "engine/io/text_file.h"
#include "tests/engine/io/io_fixture.h"

using namespace orv;
using orv_test::TempDir;

namespace {

TEST(Paths, FindsTheRootByWalkingUp) {
    TempDir dir;
    std::string root = dir.path + "/tree";
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/data").c_str(), 0755);
    ::mkdir((root + "/programs").c_str(), 0755);
    ::mkdir((root + "/programs/deep").c_str(), 0755);
    // The walk goes from deep to programs to tree and stops there, because tree holds a data
    // folder.
    EXPECT_EQ(find_resource_root(root + "/programs/deep"), root);
    EXPECT_EQ(find_resource_root(root), root);
    // The search only goes up, so a tree lying below the starting folder is not found.
    EXPECT_EQ(find_resource_root(dir.path), "");
    EXPECT_EQ(find_resource_root(""), "");
}

TEST(Paths, ExplicitRootWins) {
    TempDir dir;
    set_resource_root(dir.path);
    // The root is given without a final slash and comes back with one, so names can be appended
    // directly.
    EXPECT_EQ(resource_root(), dir.path + "/");
    EXPECT_EQ(resource_path("assets/kit/a.glb"), dir.path + "/assets/kit/a.glb");
    EXPECT_EQ(resource_path("/abs/x"), "/abs/x");
    EXPECT_FALSE(resource_exists("data/world.json"));
    ::mkdir(dir.file("data").c_str(), 0755);
    orv_test::write_bytes(dir.file("data/world.json"), "{}");
    EXPECT_TRUE(resource_exists("data/world.json"));
    EXPECT_FALSE(resource_exists("data"));  // a folder is not a file
    set_resource_root("");
}

TEST(Paths, UserDirFollowsXdgDataHome) {
    TempDir dir;
    // Without this a folder set explicitly earlier would win over the environment.
    set_user_data_dir("");
    ::setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
    std::string user = user_data_dir();
    EXPECT_EQ(user, dir.path + "/orvandel/");
    // Asking for the folder also creates it, so a file can be written there at once.
    EXPECT_TRUE(dir_exists(user));
    EXPECT_EQ(user_path("save.cfg"), user + "save.cfg");
    EXPECT_FALSE(user_file_exists("save.cfg"));
    orv_test::write_bytes(user_path("save.cfg"), "[car]\n");
    EXPECT_TRUE(user_file_exists("save.cfg"));
    set_user_data_dir(dir.file("other"));
    EXPECT_EQ(user_data_dir(), dir.file("other") + "/");
    // The file written above stays in the former folder and is not seen from the new one.
    EXPECT_FALSE(user_file_exists("save.cfg"));
    set_user_data_dir("");
}

TEST(Paths, AbsolutePathUsesTheWorkingDirectory) {
    std::string a = absolute_path("x/y");
    EXPECT_EQ(a.front(), '/');
    // The working directory is not known here, so only the first character and the four of "/x/y"
    // at the end are checked.
    EXPECT_EQ(a.substr(a.size() - 4), "/x/y");
    EXPECT_EQ(absolute_path("/etc"), "/etc");
}

}  // namespace

namespace {

// Base-directory rules: an empty XDG_DATA_HOME counts as unset, a relative one is ignored.
TEST(Paths, DataHomeBaseFollowsTheBaseDirectoryRules) {
    // A null pointer stands for an unset variable. The home with a final slash must not give a
    // double slash, and the last three rows have no absolute folder in either variable, so the
    // base is empty.
    struct Case {
        const char* xdg;
        const char* home;
        const char* base;
    } cases[] = {
        {"/data/home", "/home/a", "/data/home"},
        {nullptr, "/home/a", "/home/a/.local/share"},
        {"", "/home/a", "/home/a/.local/share"},
        {"rel/dir", "/home/a/", "/home/a/.local/share"},
        {"./x", nullptr, ""},
        {"", "", ""},
        {nullptr, "relative-home", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data_home_base(c.xdg, c.home), c.base)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
}

TEST(Paths, EmptyOrRelativeXdgDataHomeFallsBackToHome) {
    TempDir dir;
    // The old values are copied into strings because setenv may invalidate what getenv returned. A
    // variable that was unset is put back as empty, which the table above shows to give the same
    // base.
    std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string old_xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("HOME", dir.path.c_str(), 1);
    for (const char* xdg : {"", "relative/dir"}) {
        set_user_data_dir("");
        ::setenv("XDG_DATA_HOME", xdg, 1);
        EXPECT_EQ(user_data_dir(), dir.path + "/.local/share/orvandel/") << '"' << xdg << '"';
        EXPECT_TRUE(dir_exists(dir.path + "/.local/share/orvandel")) << xdg;
    }
    EXPECT_FALSE(dir_exists("relative")) << "nothing is made under the working directory";
    ::setenv("HOME", old_home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
    set_user_data_dir("");
}

}  // namespace
