// The game asked to stop by a signal: a terminal closing (SIGHUP) ends it the same way as
// SIGTERM and SIGINT, through a close request, so the save is written on the way out. And
// a --root that holds nothing says so on the terminal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/app/options.h"
#include "tests/support/run_program.h"

namespace orv {
namespace {

std::string temp_dir() {
    char tmpl[] = "/tmp/orv_sig_XXXXXX";
    return mkdtemp(tmpl);
}

bool exists(const std::string& p) {
    return ::access(p.c_str(), F_OK) == 0;
}

TEST(StopSignals, EachEndsTheGameWithASave) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::string data = temp_dir();
        std::string save = data + "/orvandel/save.cfg";
        std::string log = data + "/out.txt";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            signal(SIGHUP, SIG_DFL);  // as from a terminal, not from nohup
            freopen(log.c_str(), "w", stdout);
            freopen(log.c_str(), "a", stderr);
            execl(ORV_BINARY, ORV_BINARY, "--headless", (char*)nullptr);  // paced: no autosave yet
            _exit(127);
        }
        // Until the car exists, which is when there is something to save.
        for (int i = 0; i < 400; ++i) {
            if (test::read_file(log).find("[drive] frame=") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_FALSE(exists(save)) << "saved before the signal";
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << strsignal(sig) << " killed it outright";
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(sig);
        }
        EXPECT_TRUE(exists(save)) << strsignal(sig) << ": no save written";
        std::system(("rm -rf '" + data + "'").c_str());
    }
}

TEST(RootOption, AFolderWithoutResourcesIsNamed) {
    std::string dir = temp_dir();
    std::string with_data = temp_dir();
    std::system(("mkdir -p '" + with_data + "/data'").c_str());
    struct Case {
        std::string root;
        std::string problem;
    } cases[] = {
        {"/nonexistent/orvandel-root", "no such folder"},
        {dir, "holds neither assets/ nor data/"},
        {with_data, ""},
        {with_data + "/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(root_problem(c.root), c.problem) << c.root;

    // One line on the terminal, naming the folder.
    test::ProgramRun run = test::run_program(
        {"--headless", "--frames", "2", "--root", "/nonexistent/orvandel-root"}, {.data_dir = dir});
    size_t at = run.err.find("--root /nonexistent/orvandel-root: no such folder");
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("--root", at + 1), std::string::npos) << "said more than once";
    std::system(("rm -rf '" + dir + "' '" + with_data + "'").c_str());
}

}  // namespace
}  // namespace orv
