// The save game: the file the World writes, what it reads back, damaged and partial files,
// interrupted writes, and when the World writes (autosave, close request, destruction).
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/io/paths.h"
#include "engine/io/text_file.h"
#include "engine/scene/tree.h"
#include "game/world.h"
#include "tests/support/killed_write.h"
#include "tests/support/tagged_lines.h"

namespace orv {
namespace {

// Checks the World's save from both ends: some tests set fields and compare the text on disk,
// others put text on disk and compare the fields after loading. Where a car is needed, a World is
// entered into a SceneTree, which builds it and reads the save; tests of the reader alone call
// _save_read on a bare World and look at _loaded_pos. A World with a car also writes when it is
// destroyed, so the scope of its tree decides when the file last changes. The environment
// variables and the write hook belong to the process, so the fixture resets them.
class SaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("NOCAR");
        unsetenv("STAGED");
        // Each test has its own empty data directory (world_user_dir_test.cpp).
        path = user_path("save.cfg");
        ASSERT_FALSE(path.empty());
    }
    // Runs after a failed assertion too, so neither a failing write hook nor NOCAR leaks into the
    // next test.
    void TearDown() override {
        set_write_hook(nullptr);
        unsetenv("NOCAR");
    }

    // A World with a stand-in car scene, entered (and so built) in `tree`.
    World* enter_world(SceneTree& tree) {
        auto w = std::make_unique<World>();
        // Set before the World enters the tree, because entering builds the car at once.
        w->scene_loader = [](const std::string&) { return std::make_unique<SpatialNode>("Car"); };
        return static_cast<World*>(tree.set_root(std::move(w)));
    }
    void put_save(const std::string& text) { ASSERT_TRUE(write_text_file_atomic(path, text)); }
    std::string saved() const { return read_text_file(path).value_or("<none>"); }
    // The "[save]" lines among what the entry sequence printed.
    static std::string save_lines(const std::string& out) {
        return test::tagged_lines(out, "[save]");
    }

    std::string path;
};

// The defaults seen here, x 0, z 40, heading PI and 40 of fuel, are also what other tests expect
// when a stored value is missing or unusable.
TEST_F(SaveTest, FirstRunWithoutASave) {
    SceneTree tree;
    testing::internal::CaptureStdout();
    World* w = enter_world(tree);
    EXPECT_EQ(save_lines(testing::internal::GetCapturedStdout()), "");
    EXPECT_FALSE(w->_has_save);
    EXPECT_EQ(w->car->position(), Vec3(0.0f, 0.06f, 40.0f));
    EXPECT_DOUBLE_EQ(w->car_heading, PI);
    EXPECT_DOUBLE_EQ(w->fuel, 40.0);
    EXPECT_EQ(w->coins, 0);
    EXPECT_EQ(w->_save_path(), path);
}

TEST_F(SaveTest, WrittenFileAndRoundTrip) {
    {
        SceneTree tree;
        World* w = enter_world(tree);
        // These numbers are exact in binary, so the expected text can be compared whole. The
        // height 0.06 is not stored; loading sets it again.
        w->car->set_position(Vec3(3.75f, 0.06f, -12.5f));
        w->car_heading = 2.5;
        w->coins = 137;
        w->fuel = 12.25;
        w->_save_write();
        EXPECT_EQ(saved(),
                  "[car]\nx = 3.75\nz = -12.5\nheading = 2.5\n\n[game]\ncoins = 137\n"
                  "fuel = 12.25\n");
        w->car_heading = 7.0 * PI + 0.1;  // more than a turn: stored as it is
        w->car->set_position(Vec3(1.1f, 0.06f, -0.3f));
    }  // the World's destruction writes again
    SceneTree tree;
    testing::internal::CaptureStdout();
    World* w = enter_world(tree);
    // The log line rounds the heading, 7 * PI + 0.1 = 22.0911..., to 22.09, while the checks below
    // need the file itself to hold enough digits to restore the position and heading.
    EXPECT_EQ(save_lines(testing::internal::GetCapturedStdout()),
              "[save] loaded pos=(1.1, 0.06, -0.3) heading=22.09 coins=137\n");
    EXPECT_TRUE(w->_has_save);
    EXPECT_EQ(w->car->position(), Vec3(1.1f, 0.06f, -0.3f));
    EXPECT_DOUBLE_EQ(w->car_heading, 7.0 * PI + 0.1);
    EXPECT_DOUBLE_EQ(w->fuel, 12.25);
    // The nose is the car's local +z, so a heading h must point it along (sin h, 0, cos h). Whole
    // turns drop out: sin(PI + 0.1) is about -0.1 and cos(PI + 0.1) about -0.995.
    Vec3 nose = w->car->transform().xform_dir(Vec3(0, 0, 1));
    EXPECT_NEAR(nose.x, std::sin(7.0 * PI + 0.1), 1e-5);
    EXPECT_NEAR(nose.z, std::cos(7.0 * PI + 0.1), 1e-5);
}

TEST_F(SaveTest, TheSaveTestModesValuesComeBack) {
    put_save("[car]\nx = 3.75\nz = -12.5\nheading = 2.5\n[game]\ncoins = 137\nfuel = 40.0\n");
    SceneTree tree;
    testing::internal::CaptureStdout();
    World* w = enter_world(tree);
    EXPECT_EQ(save_lines(testing::internal::GetCapturedStdout()),
              "[save] loaded pos=(3.75, 0.06, -12.5) heading=2.5 coins=137\n");
    EXPECT_EQ(w->car->position(), Vec3(3.75f, 0.06f, -12.5f));
}

// Fuel is clamped to 0 to 55, so 80 gives 55, but a value that is not finite falls back to 40: inf
// gives 40, not 55, so the finite check has to come before the clamp. Coins may be negative,
// saturate at the largest int, and take 0 for 2.5 rather than being cut to 2.
TEST_F(SaveTest, StoredValuesAndTheirDefaults) {
    struct Case {
        const char* game_section;
        double fuel;
        int coins;
    } cases[] = {
        {"fuel = 80.0\n", 55.0, 0},
        {"fuel = -5.0\n", 0.0, 0},
        {"fuel = 55.0\ncoins = -3\n", 55.0, -3},
        {"fuel = 30\n", 30.0, 0},  // an integer where a real is asked
        {"fuel = nan\n", 40.0, 0},
        {"fuel = inf\n", 40.0, 0},
        {"fuel = -inf\n", 40.0, 0},
        {"fuel = \"full\"\ncoins = 2.5\n", 40.0, 0},  // wrong types
        {"coins = 99999999999\n", 40.0, 2147483647},
    };
    for (const Case& c : cases) {
        put_save(std::string("[car]\nx = 1.0\nz = 2.0\nheading = 0.5\n[game]\n") + c.game_section);
        World w;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        w._save_read();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(w._has_save) << c.game_section;
        EXPECT_DOUBLE_EQ(w.fuel, c.fuel) << c.game_section;
        EXPECT_EQ(w.coins, c.coins) << c.game_section;
        EXPECT_EQ(w._loaded_pos, Vec3(1.0f, 0.06f, 2.0f));
        EXPECT_DOUBLE_EQ(w.car_heading, 0.5);
    }
}

// Each value falls back by itself: x = 2.0 with z = -1e39 keeps x and takes z = 40. A float ends
// near 3.4e38, so 3.5e38 becomes infinite in the conversion. Distance is a separate rule: 250000
// fits a float and still gives x = 0. An empty file counts as a save, with _has_save true.
TEST_F(SaveTest, MissingSectionsAndNonFinitePlacesTakeDefaults) {
    struct Case {
        const char* text;
        Vec3 pos;
        double heading;
        int coins;
    } cases[] = {
        {"[car]\nx = -2.0\nz = 9.0\nheading = 1.0\n", {-2.0f, 0.06f, 9.0f}, 1.0, 0},
        {"[game]\ncoins = 4\n", {0.0f, 0.06f, 40.0f}, PI, 4},
        {"", {0.0f, 0.06f, 40.0f}, PI, 0},
        {"[car]\nx = nan\nz = inf\nheading = -inf\n", {0.0f, 0.06f, 40.0f}, PI, 0},
        // Finite as doubles, but not as the float the car holds (the check follows the
        // conversion), or far off any street.
        {"[car]\nx = 1e39\nz = 5.0\n", {0.0f, 0.06f, 5.0f}, PI, 0},
        {"[car]\nx = 2.0\nz = -1e39\n", {2.0f, 0.06f, 40.0f}, PI, 0},
        {"[car]\nx = 1.7976931348623157e308\nz = 3.5e38\n", {0.0f, 0.06f, 40.0f}, PI, 0},
        {"[car]\nx = 250000.0\nz = 1.0\n", {0.0f, 0.06f, 1.0f}, PI, 0},
        {"[car]\nx = 1e-45\nz = -0.0\n", {1e-45f, 0.06f, -0.0f}, PI, 0},
    };
    for (const Case& c : cases) {
        put_save(c.text);
        World w;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        w._save_read();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(w._has_save) << c.text;
        EXPECT_EQ(w._loaded_pos, c.pos) << c.text;
        EXPECT_DOUBLE_EQ(w.car_heading, c.heading) << c.text;
        EXPECT_EQ(w.coins, c.coins) << c.text;
        EXPECT_DOUBLE_EQ(w.fuel, 40.0) << c.text;
    }
}

// A line that cannot be parsed rejects the file as a whole, leaving first-run values, no save flag
// and a warning. A well-formed value of the wrong type, by contrast, costs only its own key.
TEST_F(SaveTest, DamagedFileIsAFirstRunAndStaysUntilTheNextWrite) {
    const std::string damaged[] = {
        "[car\nx = 1.0\n",
        "x = 1.0\n",  // a key before any section
        "[car]\nx = \n",
        "[car]\nx = 1.0 2.0\n",
        "[car]\nheading = \"unterminated\n",
        std::string("\x89PNG\r\n\x1a\n\0\0\0", 12),
        std::string(5000, 'z'),  // a line far too long
    };
    for (const std::string& text : damaged) {
        put_save(text);
        World w;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        w._save_read();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("WARNING: "), std::string::npos) << text;
        EXPECT_FALSE(w._has_save) << text;
        EXPECT_DOUBLE_EQ(w.car_heading, PI);
        EXPECT_DOUBLE_EQ(w.fuel, 40.0);
        EXPECT_EQ(w.coins, 0);
        EXPECT_EQ(saved(), text);  // reading never touches the file
    }
}

// Without a car there is no place to store, so the file must stay as it is. Four ways of writing
// are tried: a direct call, the close request, the autosave, and destruction at the end of the
// inner block, which is why the file is checked after it. The 77 coins would show up if one of
// them wrote.
TEST_F(SaveTest, NoWriteWithoutACar) {
    put_save("[game]\ncoins = 5\n");
    setenv("NOCAR", "1", 1);
    {
        SceneTree tree;
        testing::internal::CaptureStdout();
        World* w = enter_world(tree);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->car, nullptr);
        w->coins = 77;
        w->_save_write();
        tree.notify_close_request();
        // The timer falls due once it passes 30, so frame 31 resets it and the nine frames left
        // bring it to 9.
        for (int i = 0; i < 40; ++i) tree.process_frame(1.0);  // an autosave falls due
        EXPECT_DOUBLE_EQ(w->_save_t, 9.0);                     // reset at 31 s all the same
    }
    EXPECT_EQ(saved(), "[game]\ncoins = 5\n");
}

TEST_F(SaveTest, AutosaveCloseRequestAndDestructionEachWrite) {
    SceneTree tree;
    World* w = enter_world(tree);
    for (int i = 0; i < 30; ++i) tree.process_frame(1.0);
    EXPECT_DOUBLE_EQ(w->_save_t, 30.0);  // 30 s is not yet due
    EXPECT_FALSE(file_exists(path));
    tree.process_frame(1.0);
    EXPECT_DOUBLE_EQ(w->_save_t, 0.0);  // back to 0, not to the excess
    EXPECT_TRUE(file_exists(path));

    // The file is removed before each further trigger, so its return shows that this trigger wrote
    // it.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    w->coins = 3;
    tree.notify_close_request();
    EXPECT_NE(saved().find("coins = 3\n"), std::string::npos);

    ASSERT_EQ(std::remove(path.c_str()), 0);
    w->coins = 4;
    tree.clear();
    EXPECT_NE(saved().find("coins = 4\n"), std::string::npos);
}

TEST_F(SaveTest, FailedWriteKeepsTheOldSave) {
    const std::string old = "[car]\nx = 1.0\nz = 2.0\nheading = 3.0\n";
    put_save(old);
    SceneTree tree;
    testing::internal::CaptureStdout();
    World* w = enter_world(tree);
    testing::internal::GetCapturedStdout();
    // Stands in for the system write and reports a full disk.
    set_write_hook([](int, const char*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    });
    w->coins = 9;
    testing::internal::CaptureStderr();
    w->_save_write();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved(), old);
    // With the hook gone the same World must write again: one failure does not turn saving off.
    set_write_hook(nullptr);
    w->_save_write();
    EXPECT_NE(saved().find("coins = 9\n"), std::string::npos);
}

// A killed process runs no cleanup, so the old save survives only if the new text is completed
// elsewhere before it takes the old one's place.
TEST_F(SaveTest, KillDuringTheWriteLeavesTheOldSave) {
    const std::string old = "[car]\nx = 1.0\nz = 2.0\nheading = 3.0\n";
    put_save(old);
    // The child writes half of the new save, then dies as a killed process would.
    ASSERT_TRUE(test::write_killed_halfway([this] {
        SceneTree tree;
        World* w = enter_world(tree);
        w->coins = 1000;
        w->_save_write();
    }));
    EXPECT_EQ(saved(), old);
    // The 1000 coins belonged to the child, so this reader must report 0, the default for a save
    // without a [game] section.
    World w;
    testing::internal::CaptureStdout();
    w._save_read();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[save] loaded pos=(1.0, 0.06, 2.0) heading=3.0 coins=0\n");
}

}  // namespace
}  // namespace orv
