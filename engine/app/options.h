// Command-line options of every Orvandel executable and their parser. The parser is a pure
// function (no output, no exit) so it can be tested; main() prints the error and exits 2.
//
//   orvandel [PROGRAM [ARG...]] [--headless] [--frames N] [--dt SECONDS] [--size WxH] [--root DIR]
//            [--screenshot FILE.png] [--stats] [--mute] [--help]
//
// Options also take the --name=value form. The parsed options of the running process are
// kept in app_options() so modules started later (resources, files) can read --root.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace orv {

struct AppOptions {
    std::string program;                    // diagnostic program name; empty = the game
    std::vector<std::string> program_args;  // words after the program name (e.g. a file)
    bool headless = false;                  // no window, null renderer
    int frames = 0;                         // quit after this many displayed frames; 0 = no limit
    double dt = 0.0;                        // fixed frame time in seconds; 0 = measured
    IVec2 size{1280, 720};                  // window or view size in pixels
    std::string root;                       // resource root; empty = found next to the executable
    std::string screenshot;                 // PNG written from the last displayed frame at quit
    bool stats = false;                     // print the [stats] line at quit
    bool mute = false;                      // the game's sound starts muted
    bool audio = false;  // open the audio device (the game sets it; never when headless)
    bool help = false;
};

struct ParsedOptions {
    AppOptions options;
    bool ok = true;
    std::string error;  // one line saying what is wrong, when !ok
};

// args: the arguments after the executable name.
ParsedOptions parse_command_line(const std::vector<std::string>& args);
ParsedOptions parse_command_line(int argc, char** argv);
std::string usage_text(const std::string& exe_name);

// Why a --root folder cannot serve as the resource root ("no such folder", "holds neither
// assets/ nor data/"), or "" when it can.
std::string root_problem(const std::string& root);

// Options of the running process, set once by main().
const AppOptions& app_options();
void set_app_options(const AppOptions& opts);

}  // namespace orv
