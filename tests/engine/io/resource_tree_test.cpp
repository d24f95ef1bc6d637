// The build writes the game's resource tree next to the executables; these check that the
// engine finds it from a test executable and reads every model and image in it cleanly.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/io/gltf_scene.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/io/text_file.h"
#include "engine/io/texture_file.h"

using namespace orv;

namespace {

// Lists the files below a folder, going into subfolders. The root comes without a final slash and
// rel starts with one: "/assets" gives "assets/kit/a.glb", the form the load functions take. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> files_under(const std::string& root, const std::string& rel) {
    std::vector<std::string> out;
    DIR* d = opendir((root + rel).c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Following these two entries would lead back to the same folder or its parent and never
        // end.
        if (name == "." || name == "..") continue;
        std::string child = rel + "/" + name;
        if (dir_exists(root + child)) {
            auto sub = files_under(root, child);
            out.insert(out.end(), sub.begin(), sub.end());
        } else {
            out.push_back(child.substr(1));
        }
    }
    closedir(d);
    // readdir promises no order; sorting makes the files load in the same order on each run.
    std::sort(out.begin(), out.end());
    return out;
}

bool ends_with(const std::string& s, const char* t) {
    std::string tail = t;
    // The size test must come first, since the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ResourceTree, FoundByWalkingUpFromTheExecutable) {
    set_resource_root("");
    std::string exe = executable_dir();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(ends_with(exe, "/tests")) << exe;
    // The root ends in a slash, so the comparison below drops that last character: "/b/" matches
    // an executable in "/b/tests" by its first two characters.
    std::string root = resource_root();
    if (!dir_exists(root + "assets") && !dir_exists(root + "data"))
        GTEST_SKIP() << "no resource tree in this build";
    // The tree is at or above the executable's folder.
    EXPECT_EQ(exe.compare(0, root.size() - 1, root.substr(0, root.size() - 1)), 0) << root;
}

TEST(ResourceTree, EveryModelAndImageReadsWithoutAWarning) {
    set_resource_root("");
    // With an empty cache the files are really decoded here, so their warnings fall inside the
    // count.
    clear_resource_cache();
    std::string root = resource_root();
    // The listing adds its own slash after the root.
    root.pop_back();
    std::vector<std::string> files = files_under(root, "/assets");
    if (files.empty()) GTEST_SKIP() << "no resource tree in this build";
    int before = warning_count();
    size_t models = 0, images = 0;
    for (const std::string& f : files) {
        if (ends_with(f, ".glb")) {
            auto scene = load_scene(f);
            ASSERT_NE(scene, nullptr) << f;
            EXPECT_GT(scene->mesh_node_count(), 0u) << f;
            EXPECT_FALSE(scene->bounds().is_empty()) << f;
            ++models;
        } else if (ends_with(f, ".jpg") || ends_with(f, ".png")) {
            auto tex = load_texture(f);
            ASSERT_NE(tex, nullptr) << f;
            EXPECT_TRUE(tex->has_mipmaps()) << f;
            ++images;
        }
    }
    // Files with other endings are passed over, so this makes sure that the warning check covers
    // at least one decoded file.
    EXPECT_GT(models + images, 0u);
    EXPECT_EQ(warning_count(), before);
    clear_resource_cache();
}

}  // namespace
