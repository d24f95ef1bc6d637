// Runs the street benchmark briefly (a few frames, a small view, the software GL) and checks
// that its last line is complete and that its figures are sane.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

// Each test gets a fresh folder that serves as the child's data folder, so it also receives the
// captured stdout.txt and stderr.txt; the second test has its pictures written there too.
class BenchStreetRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/orv_bench_street_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }
    orv::test::ProgramRun run(std::vector<std::string> args) {
        return orv::test::run_program(args, {.data_dir = dir_, .video = "offscreen"});
    }
    // Cuts two components off the executable's path to reach the build folder: /b/bin/game becomes
    // /b/bin, then /b, and the model is looked for at /b/assets/car/hero_car.glb. read_file gives
    // an empty string for a file it cannot open, so a missing model and an empty one both count as
    // absent.
    bool have_hero_car() const {
        std::string bin = ORV_BINARY;
        std::string build = bin.substr(0, bin.rfind('/'));
        build = build.substr(0, build.rfind('/'));
        return !orv::test::read_file(build + "/assets/car/hero_car.glb").empty();
    }
    std::string dir_;
};

// Trailing line breaks go first, otherwise the text after the last one would be empty: "a\nb\n"
// gives "b". Text without a line break is returned whole.
std::string last_line(const std::string& out) {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

// "a=1 b=x" -> {a: "1", b: "x"}, in order of the keys as they came.
std::vector<std::pair<std::string, std::string>> fields(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        // Only the first '=' splits, so "a=b=c" gives the value "b=c"; a word without one becomes
        // a key with an empty value.
        size_t eq = word.find('=');
        out.push_back({word.substr(0, eq), eq == std::string::npos ? "" : word.substr(eq + 1)});
    }
    return out;
}

TEST_F(BenchStreetRunTest, LastLineIsCompleteAndSane) {
    if (!have_hero_car()) GTEST_SKIP() << "no generated hero car: nothing to drive";
    auto r = run({"bench_street", "--frames", "12", "--size", "160x96"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto f = fields(last_line(r.out));
    // The vector keeps the printed order and any repeated key, which the sorted map would lose;
    // the map serves the lookups below.
    std::vector<std::string> keys;
    std::map<std::string, std::string> v;
    for (auto& [k, val] : f) {
        keys.push_back(k);
        v[k] = val;
    }
    ASSERT_EQ(keys, (std::vector<std::string>{"bench", "frames", "median_ms", "p90_ms", "worst_ms",
                                              "boot_ms", "draw_calls", "triangles", "rss_mb",
                                              "tex_mb", "size"}))
        << r.out;
    EXPECT_EQ(v["bench"], "street");
    EXPECT_EQ(v["frames"], "12");
    EXPECT_EQ(v["size"], "160x96");
    // Text that is not a number reads as 0, so the checks for more than 0 also catch an unreadable
    // figure.
    auto num = [&](const std::string& k) { return std::strtod(v[k].c_str(), nullptr); };
    EXPECT_GT(num("median_ms"), 0.0);
    EXPECT_LE(num("median_ms"), num("p90_ms"));
    EXPECT_LE(num("p90_ms"), num("worst_ms"));
    // The boot takes at least its twenty build frames, and fits well inside a minute.
    EXPECT_GT(num("boot_ms"), 0.0);
    EXPECT_LT(num("boot_ms"), 60000.0);
    // A street with buildings, cars and people in it.
    EXPECT_GT(num("draw_calls"), 20.0);
    EXPECT_GT(num("triangles"), 1000.0);
    EXPECT_GT(num("rss_mb"), 10.0);
    EXPECT_GT(num("tex_mb"), 0.0);
    EXPECT_NE(r.err.find("[bench] boot_frames="), std::string::npos) << r.err;
}

TEST_F(BenchStreetRunTest, ShotsAtTheFivePlacesAndABadWordRefused) {
    if (!have_hero_car()) GTEST_SKIP() << "no generated hero car: nothing to drive";
    auto r =
        run({"bench_street", "--frames", "10", "--size", "96x64", "scale=0.5", "shots=" + dir_});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(last_line(r.out).rfind("bench=street frames=10 ", 0), 0u) << r.out;
    for (int i = 1; i <= 5; ++i) {
        std::string png = dir_ + "/street_" + std::to_string(i) + ".png";
        EXPECT_EQ(orv::test::read_file(png).substr(1, 3), "PNG") << png;
    }

    // Each start truncates the captured output, so r now holds this run's text alone and the last
    // check cannot match the first run's result line.
    r = run({"bench_street", "--frames", "3", "scale=2"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("[bench] scale= needs a render scale from 0.25 to 1, got '2'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("bench=street"), std::string::npos);
}

}  // namespace
