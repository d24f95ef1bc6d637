// What the save refuses to lose: a place off the street is never written over a good save,
// a damaged save is kept beside the new one, and a save that cannot be written is said
// once. (Stored coordinates beyond the float range: save_game_test.cpp.)
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/text_file.h"
#include "engine/scene/tree.h"
#include "game/world.h"

namespace orv {
namespace {

// Puts a World in situations where it must refuse a write, set a damaged file aside or report a
// failure, then compares the files on disk, the warning count and the text on standard error. Each
// round enters a fresh World, which reads whatever save.cfg holds at that moment, so a file that
// matters is put down first. The end of the round destroys the World, which writes once more, so
// tests that depend on the old content restore it each time.
const std::string GOOD =
    "[car]\nx = 1.5\nz = -2.5\nheading = 0.5\n\n[game]\ncoins = 7\nfuel = 20.0\n";

class SaveGuard : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("NOCAR");
        unsetenv("STAGED");
        path = user_path("save.cfg");
        ASSERT_FALSE(path.empty());
        std::remove(path.c_str());
        std::remove((path + ".bad").c_str());
    }
    void TearDown() override { set_write_hook(nullptr); }

    World* enter_world(SceneTree& tree) {
        auto w = std::make_unique<World>();
        w->scene_loader = [](const std::string&) { return std::make_unique<SpatialNode>("Car"); };
        // Only standard output is captured here, so a test can hold its own capture of standard
        // error across the call and see what entering warned about.
        testing::internal::CaptureStdout();
        World* out = static_cast<World*>(tree.set_root(std::move(w)));
        testing::internal::GetCapturedStdout();
        return out;
    }
    std::string saved(const std::string& p) const { return read_text_file(p).value_or("<none>"); }

    std::string path;
};

// A place is refused when x, z or the heading is not finite, or when a coordinate is too far out:
// 2e5 is refused, 99999 accepted. The heading has no such tight bound, as 1e6 is still written.
TEST_F(SaveGuard, APlaceOffTheStreetKeepsThePreviousSave) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    struct Case {
        Vec3 pos;
        double heading;
        bool written;
    } cases[] = {
        {{nan, 0.06f, 40.0f}, PI, false},
        {{0.0f, 0.06f, inf}, PI, false},
        {{-inf, 0.06f, 0.0f}, PI, false},
        {{1e30f, 0.06f, 0.0f}, PI, false},
        {{0.0f, 0.06f, -2e5f}, PI, false},
        {{0.0f, 0.06f, 0.0f}, std::nan(""), false},
        {{0.0f, 0.06f, 0.0f}, std::numeric_limits<double>::infinity(), false},
        {{-99999.0f, 0.06f, 95.0f}, 1e6, true},  // odd, but a place
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_text_file_atomic(path, GOOD));
        SceneTree tree;
        World* w = enter_world(tree);
        w->car->set_position(c.pos);
        w->car_heading = c.heading;
        // Read after entry, so the difference counts the warnings of this write alone.
        int before = warning_count();
        testing::internal::CaptureStderr();
        w->_save_write();
        std::string err = testing::internal::GetCapturedStderr();
        if (c.written) {
            EXPECT_NE(saved(path), GOOD) << err;
            EXPECT_EQ(warning_count(), before);
        } else {
            EXPECT_EQ(saved(path), GOOD) << c.pos.x << " " << c.pos.z << " " << c.heading;
            EXPECT_EQ(warning_count(), before + 1);
            EXPECT_NE(err.find("keeps the previous save"), std::string::npos) << err;
        }
        w->car->set_position(Vec3(0.0f, 0.06f, 40.0f));  // for the write at destruction
        w->car_heading = PI;
    }
}

TEST_F(SaveGuard, ADamagedSaveIsKeptBesideAndSaid) {
    // The first integer needs more than 64 bits, which spoils the whole file, while the smaller
    // 99999999999 in save_game_test.cpp is merely cut to the largest int.
    const std::string damaged[] = {
        "[game]\ncoins = 99999999999999999999\n",  // one integer too large
        "[car\nx = 1.0\n",
        std::string("\x89PNG\r\n\x1a\n\0\0\0", 12),
    };
    for (const std::string& text : damaged) {
        // A copy left by the round before would otherwise pass for this one's.
        std::remove((path + ".bad").c_str());
        ASSERT_TRUE(write_text_file_atomic(path, text));
        SceneTree tree;
        testing::internal::CaptureStderr();
        World* w = enter_world(tree);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(w->_has_save);
        EXPECT_NE(err.find("kept as " + path + ".bad"), std::string::npos) << err;
        EXPECT_EQ(saved(path + ".bad"), text);
        w->_save_write();  // the next write replaces the save, the copy stays
        EXPECT_NE(saved(path), text);
        EXPECT_EQ(saved(path + ".bad"), text);
    }
}

// Three failed writes give one warning, yet each round, with a new World and another error, must
// warn afresh. The errno of the failed write has to survive until the message is made, since the
// text must carry its strerror.
TEST_F(SaveGuard, AnUnwritableSaveIsSaidOnce) {
    for (int err_no : {EACCES, EROFS, ENOSPC}) {
        SceneTree tree;
        World* w = enter_world(tree);
        set_write_hook([err_no](int, const char*, size_t) -> long {
            errno = err_no;
            return -1;
        });
        int before = warning_count();
        testing::internal::CaptureStderr();
        w->_save_write();
        w->_save_write();
        w->_save_write();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warning_count(), before + 1) << err;
        EXPECT_NE(err.find("cannot write the save " + path + ": " + std::strerror(err_no)),
                  std::string::npos)
            << err;
        // Cleared before the tree goes, so the write at destruction does not fail as well.
        set_write_hook(nullptr);
    }
}

}  // namespace
}  // namespace orv
