/*
 * Starts the program under test with a built-up environment, waits for it to end, and returns its
 * exit code and output. Both streams go to files that are read only after the child has ended, so
 * a large output cannot block it as a full pipe would.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace orv::test {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ProgramRun run_program(const std::vector<std::string>& args, const RunOptions& opt) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=" + opt.video, "SDL_AUDIODRIVER=dummy",
                                    "LP_NUM_THREADS=2", "XDG_DATA_HOME=" + opt.data_dir,
                                    "HOME=" + opt.data_dir};
    env.insert(env.end(), opt.env.begin(), opt.env.end());
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        // rfind from position 0 matches only at the start, so MY_PATH= is not taken for PATH=.
        if (kv.rfind("PATH=", 0) == 0 || kv.rfind("LD_LIBRARY_PATH=", 0) == 0) env.push_back(kv);
        // A sanitizer run (tools/test --sanitize) checks the child the same way.
        for (const char* keep : {"ASAN_OPTIONS=", "LSAN_OPTIONS=", "UBSAN_OPTIONS=", "LD_PRELOAD="})
            if (kv.rfind(keep, 0) == 0) env.push_back(kv);
    }
    std::vector<std::string> argv_s = {ORV_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    // These pointers lead into the strings, so argv_s and env must not grow from here until the
    // spawn.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string out_path = opt.data_dir + "/stdout.txt", err_path = opt.data_dir + "/stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProgramRun r;
    pid_t pid = 0;
    // argv[0] is used as a path, without a search through PATH.
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // When the start fails, exit_code keeps its -1.
    if (rc != 0) {
        r.err = "cannot start " ORV_BINARY;
        return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by SIGKILL, signal 9, gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

}  // namespace orv::test
