// The generator as a program: the same bytes on every run, its command-line errors, and its
// preview mode when the tree it reads back is incomplete or damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/assetgen/assetgen_fixture.h"

namespace fs = std::filesystem;
using namespace orv::test;

namespace {

struct Outcome {
    int code;
    std::string out;
};

Outcome run(const std::string& args) {
    std::string cmd = assetgen_exe() + " " + args + " 2>&1";
    Outcome r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.out += buf;
    int st = pclose(p);
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

fs::path fresh_dir(const std::string& name) {
    // Unique per process: several checkouts may run these tests on one machine at once.
    std::string tmpl = (fs::temp_directory_path() / ("orv_assetgen_" + name + "_XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) return fs::temp_directory_path() / ("orv_assetgen_" + name);
    return fs::path(tmpl);
}

}  // namespace

TEST(AssetgenProgram, WritesTheSameBytesOnEveryRunWhateverTheThreadCount) {
    fs::path a = fresh_dir("det_a"), b = fresh_dir("det_b");
    Outcome ra = run("--out " + a.string() + " --threads 1");
    Outcome rb = run("--out " + b.string() + " --threads 3");
    ASSERT_EQ(ra.code, 0) << ra.out;
    ASSERT_EQ(rb.code, 0) << rb.out;
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(a)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), a);
        ++files;
        EXPECT_EQ(slurp(e.path()), slurp(b / rel)) << rel;
        // The build's own tree came from the same generator: it must match too.
        EXPECT_EQ(slurp(e.path()), slurp(fs::path(tree_root()) / rel))
            << rel << " differs from the build's tree";
    }
    EXPECT_GE(files, 55u);
    fs::remove_all(a);
    fs::remove_all(b);
}

TEST(AssetgenProgram, RefusesBadArguments) {
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"", "--out DIR is required"},
        {"--out", "needs a value"},
        {"--out /tmp/x --size 100", "power of two"},
        {"--out /tmp/x --size 8", "power of two"},
        {"--bogus", "usage:"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
}

TEST(AssetgenProgram, ReportsAnOutputFolderItCannotWrite) {
    fs::path d = fresh_dir("blocked");
    // A file where the assets folder should be: nothing can be written below it.
    std::ofstream(d / "assets") << "in the way";
    Outcome r = run("--out " + d.string() + " --only sky --only kit:0");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("FAILED sky"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAILED kit:0"), std::string::npos) << r.out;
    fs::remove_all(d);
}

TEST(AssetgenProgram, PreviewCopesWithMissingAndDamagedImages) {
    // Only the data files and one damaged texture: the sheets still come out, with blank
    // cells where an image is missing or does not decode.
    fs::path d = fresh_dir("preview"), prev = d / "prev";
    fs::create_directories(d / "assets/tex/wall");
    std::ofstream(d / "assets/tex/wall/brick.png") << "not a png at all";
    std::ofstream(d / "assets/tex/sky_noon.jpg") << "\xff\xd8\xff truncated";
    Outcome r = run("--out " + d.string() + " --only data --preview " + prev.string());
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char* f : {"texture_sets.png", "walls.png", "hero_car.png", "library_0.png"}) {
        Pixels p = load_pixels((prev / f).string());
        EXPECT_GT(p.w, 0) << f;
    }
    EXPECT_FALSE(fs::exists(prev / "sky.png")) << "a sky that does not decode has no preview";
    fs::remove_all(d);
}
