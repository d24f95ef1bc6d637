// Runs the orvandel executable as a child process for integration tests: a clean
// environment (the SDL video driver asked for, dummy audio, two rasteriser threads, the
// per-user data folder given), standard output and error captured through files in that
// folder, and the exit code (128 + signal when the child was killed).
#pragma once

#include <string>
#include <vector>

namespace orv::test {

struct ProgramRun {
    int exit_code = -1;
    std::string out, err;
};

struct RunOptions {
    std::string data_dir;               // XDG_DATA_HOME and HOME of the child; also holds the logs
    std::string video = "dummy";        // SDL_VIDEODRIVER: "dummy" headless, "offscreen" for GL
    std::vector<std::string> env = {};  // extra NAME=VALUE entries
};

ProgramRun run_program(const std::vector<std::string>& args, const RunOptions& opt);

std::string read_file(const std::string& path);

}  // namespace orv::test
