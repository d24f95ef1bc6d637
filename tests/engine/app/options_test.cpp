#include "engine/app/options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orv {
namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(Options, DefaultsWithoutArguments) {
    ParsedOptions r = parse_command_line(std::vector<std::string>{});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.options.program, "");
    EXPECT_FALSE(r.options.headless);
    EXPECT_EQ(r.options.frames, 0);
    EXPECT_EQ(r.options.dt, 0.0);
    EXPECT_EQ(r.options.size, IVec2(1280, 720));
    EXPECT_FALSE(r.options.stats);
    EXPECT_FALSE(r.options.mute);
    EXPECT_FALSE(r.options.audio);  // main asks for sound only for the game
}

TEST(Options, EveryOptionTogether) {
    ParsedOptions r = parse_command_line(
        split("shot --headless --frames 60 --dt 0.0166667 --size 320x240 --root /data/orv "
              "--screenshot out/a.PNG --stats --mute"));
    ASSERT_TRUE(r.ok) << r.error;
    const AppOptions& o = r.options;
    EXPECT_EQ(o.program, "shot");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 60);
    EXPECT_DOUBLE_EQ(o.dt, 0.0166667);
    EXPECT_EQ(o.size, IVec2(320, 240));
    EXPECT_EQ(o.root, "/data/orv");
    EXPECT_EQ(o.screenshot, "out/a.PNG");
    EXPECT_TRUE(o.mute);
    EXPECT_TRUE(o.stats);
    EXPECT_FALSE(o.help);
}

TEST(Options, ProgramMayComeAfterOptionsAndValuesMayBeInline) {
    ParsedOptions r = parse_command_line(split("--frames=5 --size=64X32 tree_info --dt=0.5"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.program, "tree_info");
    EXPECT_EQ(r.options.frames, 5);
    EXPECT_EQ(r.options.size, IVec2(64, 32));
    EXPECT_DOUBLE_EQ(r.options.dt, 0.5);
}

TEST(Options, LaterRepeatWins) {
    ParsedOptions r = parse_command_line(split("--frames 3 --frames 7"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.options.frames, 7);
}

TEST(Options, Help) {
    for (const char* line : {"--help", "-h", "tree_info --help"}) {
        ParsedOptions r = parse_command_line(split(line));
        ASSERT_TRUE(r.ok) << line;
        EXPECT_TRUE(r.options.help) << line;
    }
}

struct BadCase {
    const char* args;
    const char* message_part;  // the error must say what is wrong
};

TEST(Options, BadValuesAreRejectedWithAMessage) {
    const BadCase cases[] = {
        {"--frames", "--frames needs"},
        {"--frames 0", "got '0'"},
        {"--frames -4", "got '-4'"},
        {"--frames 2.5", "got '2.5'"},
        {"--frames 12abc", "got '12abc'"},
        {"--frames 99999999999", "got '99999999999'"},
        {"--frames --stats", "got '--stats'"},
        {"--dt", "--dt needs"},
        {"--dt 0", "got '0'"},
        {"--dt -0.1", "got '-0.1'"},
        {"--dt 2", "got '2'"},
        {"--dt nan", "got 'nan'"},
        {"--dt inf", "got 'inf'"},
        {"--dt 0.01s", "got '0.01s'"},
        {"--size 320", "got '320'"},
        {"--size 320x", "got '320x'"},
        {"--size 0x240", "got '0x240'"},
        {"--size 320x-1", "got '320x-1'"},
        {"--size 20000x10", "got '20000x10'"},
        {"--size 32.5x10", "got '32.5x10'"},
        {"--size", "--size needs"},
        {"--root", "--root needs"},
        {"--root=", "--root needs"},
        {"--screenshot", "--screenshot needs"},
        {"--screenshot shot.jpg", "got 'shot.jpg'"},
        {"--screenshot .png", "got '.png'"},
        {"--stats=1", "takes no value"},
        {"--headless=yes", "takes no value"},
        {"--mute=on", "takes no value"},
        {"--fullscreen", "unknown option --fullscreen"},
        {"-x", "unknown option -x"},
    };
    for (const BadCase& c : cases) {
        ParsedOptions r = parse_command_line(split(c.args));
        EXPECT_FALSE(r.ok) << c.args;
        EXPECT_NE(r.error.find(c.message_part), std::string::npos) << c.args << " -> " << r.error;
    }
}

TEST(Options, WordsAfterTheProgramAreItsArguments) {
    ParsedOptions r = parse_command_line(split("bench_scene scene.csv --frames 3 extra"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.program, "bench_scene");
    EXPECT_EQ(r.options.program_args, (std::vector<std::string>{"scene.csv", "extra"}));
    EXPECT_EQ(r.options.frames, 3);
}

TEST(Options, UsageNamesEveryOption) {
    std::string text = usage_text("orvandel");
    for (const char* opt :
         {"PROGRAM", "--headless", "--frames N", "--dt SECONDS", "--size WxH", "--root DIR",
          "--screenshot FILE.png", "--stats", "--mute", "--help", "blank"})
        EXPECT_NE(text.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace orv
