// The diagnostic programs that `orvandel NAME` can run. Each program is one file in this
// folder that registers itself at start-up:
//
//   ORV_PROGRAM(tree_info, "builds a small node tree and reports it at exit") {
//       auto root = std::make_unique<orv::Node>("TreeInfo");
//       ...
//       return root;   // options: the parsed command line
//   }
//
// A program builds its root node; the app runs it with the usual frame loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/options.h"
#include "engine/scene/node.h"

namespace orv {

using ProgramFn = std::function<std::unique_ptr<Node>(const AppOptions& options)>;

struct ProgramEntry {
    std::string name;
    std::string summary;
    ProgramFn make_root;
    bool takes_args = false;  // words after the name reach it as options.program_args
    // Times its own frames: the app runs it unpaced at a fixed frame time (1/30 s unless --dt
    // says otherwise) and leaves --frames to the program, which counts only what it measures.
    bool self_timed = false;
};

bool register_program(std::string name, std::string summary, ProgramFn fn, bool takes_args = false,
                      bool self_timed = false);
const ProgramEntry* find_program(const std::string& name);
std::vector<const ProgramEntry*> registered_programs();  // sorted by name

}  // namespace orv

#define ORV_PROGRAM_IMPL(NAME, SUMMARY, ARGS, TIMED)                                  \
    static std::unique_ptr<::orv::Node> orv_program_##NAME(const ::orv::AppOptions&); \
    static const bool orv_program_registered_##NAME =                                 \
        ::orv::register_program(#NAME, SUMMARY, orv_program_##NAME, ARGS, TIMED);     \
    static std::unique_ptr<::orv::Node> orv_program_##NAME(                           \
        [[maybe_unused]] const ::orv::AppOptions& options)
#define ORV_PROGRAM(NAME, SUMMARY) ORV_PROGRAM_IMPL(NAME, SUMMARY, false, false)
// A program that reads words after its name (options.program_args).
#define ORV_PROGRAM_WITH_ARGS(NAME, SUMMARY) ORV_PROGRAM_IMPL(NAME, SUMMARY, true, false)
// A benchmark that times its own frames (see ProgramEntry::self_timed).
#define ORV_SELF_TIMED_PROGRAM(NAME, SUMMARY) ORV_PROGRAM_IMPL(NAME, SUMMARY, true, true)
