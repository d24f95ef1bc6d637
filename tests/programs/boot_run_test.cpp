// Runs the game headless with a fixed frame time and checks the boot loader's tagged lines.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct RunOut {
    int exit_code = -1;
    std::string out, err;
};

class BootRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_boot_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }

    RunOut run(const std::vector<std::string>& args,
               const std::vector<std::string>& extra_env = {}) {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                        "LP_NUM_THREADS=2", "XDG_DATA_HOME=" + dir_,
                                        "HOME=" + dir_};
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            if (kv.rfind("PATH=", 0) == 0 || kv.rfind("LD_LIBRARY_PATH=", 0) == 0)
                env.push_back(kv);
        }
        std::vector<std::string> argv_s = {ORV_BINARY};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string out = dir_ + "/out.txt", err = dir_ + "/err.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        RunOut r;
        pid_t pid = 0;
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << ORV_BINARY;
            return r;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    std::string dir_;
};

TEST_F(BootRunTest, BuildFinishesWithinSixtyFrames) {
    RunOut r = run({"--headless", "--frames", "60", "--dt", "0.0166667"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("[boot] build finished: stages=19 frames="), std::string::npos) << r.out;
}

TEST_F(BootRunTest, TooFewFramesNeverFinish) {
    RunOut r = run({"--headless", "--frames", "10", "--dt", "0.0166667"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("[boot] build finished"), std::string::npos) << r.out;
}

TEST_F(BootRunTest, BootShotsAreTakenHeadless) {
    std::string base = dir_ + "/b.png";
    RunOut r = run({"--headless", "--frames", "40", "--dt", "0.0166667", "--size", "64x48"},
                   {"BOOT_SHOT=" + base});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("[boot] shot " + dir_ + "/b_build.png err=0 size=64x48\n"),
              std::string::npos)
        << r.out;
}

TEST_F(BootRunTest, SaveWrittenAtExitIsReadOnTheNextStart) {
    std::string bin = ORV_BINARY;
    std::string build = bin.substr(0, bin.rfind('/'));
    build = build.substr(0, build.rfind('/'));
    if (slurp(build + "/assets/car/hero_car.glb").empty())
        GTEST_SKIP() << "no generated hero car in " << build;
    std::string save = dir_ + "/orvandel/save.cfg";

    RunOut r = run({"--headless", "--frames", "30", "--dt", "0.0166667"}, {"NOCAR=1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(slurp(save), "");  // no car, no save

    r = run({"--headless", "--frames", "30", "--dt", "0.0166667"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.find("[save] loaded"), std::string::npos) << r.out;
    EXPECT_NE(slurp(save).find("[car]\nx = 0.0\nz = 40.0\n"), std::string::npos) << slurp(save);

    r = run({"--headless", "--frames", "30", "--dt", "0.0166667"});
    EXPECT_NE(r.out.find("[save] loaded pos=(0.0, 0.06, 40.0) heading=3.14 coins=0\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
