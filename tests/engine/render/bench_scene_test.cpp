/*
 * Checks how a street described as CSV text becomes objects, then a scene, and finally a timing
 * result. Most tests hand short texts to the parser and compare object counts, sharing and error
 * messages; one reads the shipped street and is skipped when that is absent. A faulty row costs
 * only itself and a warning, while an unusable file leaves no objects and sets the error text. The
 * last test runs the built program as a separate process and reads its output and exit code.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/core/log.h"
#include "engine/render/bench_scene.h"
#include "engine/scene/mesh_instance.h"

namespace orv {
namespace {

// The 16 columns that each row below has to fill, in this order.
const std::string HEADER =
    "index,kind,mesh,shape,size_x,size_y,size_z,sides,material,srgb_r,srgb_g,srgb_b,roughness,"
    "pos_x,pos_y,pos_z\n";

// The shared folder lies beside the checkout (CI) or two levels up (a work tree).
std::string shipped_street() {
    for (const char* up : {"/../shared", "/../../shared"}) {
        std::string p = std::string(ORV_SOURCE_DIR) + up + "/bench/street_scene_v1.csv";
        // Opening the file is the test for its being there; an empty result tells the caller that
        // neither place has it.
        if (FILE* f = std::fopen(p.c_str(), "rb")) {
            std::fclose(f);
            return p;
        }
    }
    return "";
}

TEST(BenchSceneFile, ReadsTheShippedStreet) {
    std::string path = shipped_street();
    if (path.empty()) GTEST_SKIP() << "no shared/bench folder next to the sources";
    BenchScene s = load_bench_scene(path);
    EXPECT_EQ(s.objects.size(), 176u);
    EXPECT_EQ(s.mesh_count(), 49u);
    EXPECT_EQ(s.material_count(), 46u);
    EXPECT_EQ(s.skipped_rows, 0);
}

TEST(BenchSceneFile, SharedNamesShareMeshesAndMaterials) {
    // The first two rows agree in mesh and material names and differ only in index and position.
    // The second ends in a carriage return and line feed, which must not spoil its last number,
    // and the plane shows that a height of 0 is accepted for that shape.
    BenchScene s =
        parse_bench_scene(HEADER +
                          "0,post,post_m,cylinder,0.1,2,0.1,8,metal,0.5,0.5,0.5,0.4,1,1,0\n"
                          "1,post,post_m,cylinder,0.1,2,0.1,8,metal,0.5,0.5,0.5,0.4,2,1,0\r\n"
                          "2,ground,plane_m,plane,10,0,10,0,soil,0.3,0.3,0.2,1,0,0,0\n");
    ASSERT_EQ(s.objects.size(), 3u);
    auto root = build_bench_scene(s);
    std::vector<const MeshInstance*> meshes;
    // The root may hold other nodes besides meshes, so the children are filtered by type before
    // they are counted.
    for (auto& c : root->children())
        if (auto* mi = dynamic_cast<const MeshInstance*>(c.get())) meshes.push_back(mi);
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(meshes[0]->mesh, meshes[1]->mesh);
    EXPECT_EQ(meshes[0]->material_override, meshes[1]->material_override);
    EXPECT_NE(meshes[0]->mesh, meshes[2]->mesh);
    EXPECT_EQ(meshes[1]->position(), Vec3(2, 1, 0));
    // Counts distinct pairs of mesh and material: the two posts share one and the ground has the
    // other.
    EXPECT_EQ(s.pair_count(), 2u);
}

TEST(BenchSceneFile, BadRowsAreSkippedWithTheirLineAndTheRestLoads) {
    struct Bad {
        const char* row;
        const char* why;
    };
    const Bad bad[] = {
        {"1,box,b,box,1,1,1,0,m,0.5,0.5,0.5,0.5,0,0\n", "columns"},
        {"1,box,b,box,1,x,1,0,m,0.5,0.5,0.5,0.5,0,0,0\n", "not a number"},
        {"1,box,b,box,1,1,1,0,m,0.5,0.5,0.5,0.5,0,0,nan\n", "not a number"},
        {"1,box,b,box,1,1,1,-2,m,0.5,0.5,0.5,0.5,0,0,0\n", "whole number"},
        {"1,cone,b,cone,1,1,1,0,m,0.5,0.5,0.5,0.5,0,0,0\n", "unknown shape"},
        {"1,box,b,box,1,0,1,0,m,0.5,0.5,0.5,0.5,0,0,0\n", "positive"},
        {"1,post,p,cylinder,1,1,1,2,m,0.5,0.5,0.5,0.5,0,0,0\n", "3 sides"},
        {"1,box,,box,1,1,1,0,m,0.5,0.5,0.5,0.5,0,0,0\n", "name"},
    };
    for (const Bad& b : bad) {
        int before = warning_count();
        // The bad row stands between two good ones, so a count of 2 shows that parsing went on
        // past it.
        BenchScene s = parse_bench_scene(HEADER + "0,box,a,box,1,1,1,0,m,0.5,0.5,0.5,0.5,0,0,0\n" +
                                         b.row + "2,box,a,box,1,1,1,0,m,0.5,0.5,0.5,0.5,5,0,0\n");
        EXPECT_EQ(s.objects.size(), 2u) << b.row;
        EXPECT_EQ(s.skipped_rows, 1) << b.row;
        EXPECT_EQ(warning_count(), before + 1) << b.row;
        // The error text is kept for files that give nothing at all; a skipped row does not set
        // it.
        EXPECT_TRUE(s.error.empty()) << b.row;
    }
}

TEST(BenchSceneFile, FilesThatHoldNothingSayWhy) {
    struct Case {
        std::string text;
        const char* why;
    };
    // The last text is given with its length of 10, because a plain literal would end at the zero
    // byte inside it.
    const Case cases[] = {
        {"", "empty file"},
        {"\n\n", "empty file"},
        {"a,b,c\n0,box", "header"},
        {HEADER, "no objects"},
        {std::string("\xff\xfe\x00garbage", 10), "header"},
    };
    for (const Case& c : cases) {
        // The second argument is the name that the message must repeat, so that a reader knows
        // which file failed.
        BenchScene s = parse_bench_scene(c.text, "street.csv");
        EXPECT_TRUE(s.objects.empty());
        EXPECT_NE(s.error.find(c.why), std::string::npos) << s.error;
        EXPECT_NE(s.error.find("street.csv"), std::string::npos) << s.error;
    }
    BenchScene missing = load_bench_scene("/nonexistent/street.csv");
    EXPECT_NE(missing.error.find("cannot read /nonexistent/street.csv"), std::string::npos);
}

// The program end to end on a two-object street at a small size: one result line in the
// agreed format; a file it cannot use ends it with a message and exit code 1.
TEST(BenchSceneProgram, PrintsOneResultLineAndRefusesBadFiles) {
    std::string dir = ::testing::TempDir();
    std::string csv = dir + "/tiny_street.csv";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program opens it.
    std::ofstream(csv) << HEADER << "0,ground,g,plane,40,0,40,0,soil,0.4,0.4,0.3,1,0,0,0\n"
                       << "1,box,b,box,2,2,2,0,wall,0.7,0.5,0.4,0.8,0,1,30\n";
    auto run = [&](const std::string& args, std::string& out) {
        // The offscreen driver needs no display, and the data folder is moved into the test's own
        // directory. Error output is joined to standard output because popen reads only the
        // latter.
        std::string cmd =
            "SDL_VIDEODRIVER=offscreen XDG_DATA_HOME=" + dir + " " ORV_BINARY " " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        out.clear();
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        // pclose waits for the program and returns a wait status, from which the exit code has to
        // be extracted; -1 means it could not be started.
        return p ? WEXITSTATUS(pclose(p)) : -1;
    };
    std::string out;
    ASSERT_EQ(run("bench_scene " + csv + " --frames 64 --size 160x120", out), 0) << out;
    size_t at = out.find("bench=orvandel frames=4 median_ms=");
    ASSERT_NE(at, std::string::npos) << out;
    // Cuts out the single result line, so that the keys below cannot be matched by other output.
    std::string line = out.substr(at, out.find('\n', at) - at);
    for (const char* key : {" p90_ms=", " draw_calls=", " triangles=", " size=160x120"})
        EXPECT_NE(line.find(key), std::string::npos) << line;

    EXPECT_EQ(run("bench_scene /nonexistent.csv --frames 64", out), 1);
    EXPECT_NE(out.find("[bench] cannot read /nonexistent.csv"), std::string::npos) << out;
    // With no file named, the program must explain its usage and also exit with 1.
    EXPECT_EQ(run("bench_scene --frames 64", out), 1);
    EXPECT_NE(out.find("usage: orvandel bench_scene FILE.csv"), std::string::npos) << out;
}

}  // namespace
}  // namespace orv
