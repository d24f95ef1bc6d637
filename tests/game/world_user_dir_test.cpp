// Every test of the game starts with its own empty per-user data directory. A World with a
// hero car writes its save when it is destroyed, so without this one test's car would turn
// up where the next test's World reads its save, and runs would write into the real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/io/paths.h"

namespace {

class FreshUserDir : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo&) override {
        char tmpl[] = "/tmp/orv_game_user_XXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "";
        if (!dir_.empty()) orv::set_user_data_dir(dir_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (dir_.empty()) return;
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir_.c_str());
        dir_.clear();
    }

  private:
    std::string dir_;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUserDir);
    return true;
}();

}  // namespace
