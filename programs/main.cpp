// orvandel: the game, or one of its diagnostic programs by name. See engine/app/options.h
// for the command line.
#include <cstdio>
#include <string>

#include "engine/app/app.h"
#include "engine/app/options.h"
#include "engine/io/paths.h"
#include "programs/game_entry.h"
#include "programs/registry.h"

namespace {

// Builds one indented line per registered program, name then summary; both the --help text and the
// unknown-program error print it.
std::string program_list() {
    std::string out;
    for (const orv::ProgramEntry* p : orv::registered_programs())
        out += "  " + p->name + "  " + p->summary + "\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    orv::ParsedOptions parsed = orv::parse_command_line(argc, argv);
    if (!parsed.ok) {
        std::fprintf(stderr, "orvandel: %s\n(try --help)\n", parsed.error.c_str());
        return 2;
    }
    orv::AppOptions& opts = parsed.options;
    // Only the game makes sound; the diagnostic programs run as quiet as they always did.
    opts.audio = opts.program.empty();
    // Help is answered before any program lookup, so --help beside a misspelt program name still
    // prints the list and returns 0.
    if (opts.help) {
        std::printf("%s\nprograms:\n%s", orv::usage_text("orvandel").c_str(),
                    program_list().c_str());
        return 0;
    }

    orv::set_app_options(opts);
    if (!opts.root.empty()) orv::set_resource_root(opts.root);
    std::unique_ptr<orv::Node> root;
    // A separate copy for the App: the self-timed changes below land here only, while make_root
    // still receives the options as parsed.
    orv::AppOptions app_opts = opts;
    if (opts.program.empty()) {
        root = orv::make_game_root(opts);
    } else {
        const orv::ProgramEntry* p = orv::find_program(opts.program);
        if (!p) {
            std::fprintf(stderr, "unknown program %s\nknown programs:\n%s", opts.program.c_str(),
                         program_list().c_str());
            return 2;
        }
        // Leftover arguments are an error unless the program declares takes_args; the message
        // quotes just the first of them.
        if (!p->takes_args && !opts.program_args.empty()) {
            std::fprintf(stderr,
                         "orvandel: only one program can run at a time, got '%s' and '%s'\n",
                         opts.program.c_str(), opts.program_args.front().c_str());
            return 2;
        }
        root = p->make_root(opts);
        // A self-timed program overrides the command line's frame count with 0, but keeps a
        // positive dt; zero or less becomes 1/30 s, about 33.3 ms a frame.
        if (p->self_timed) {
            app_opts.frames = 0;
            if (app_opts.dt <= 0.0) app_opts.dt = 1.0 / 30.0;
        }
    }

    orv::App app(app_opts);
    return app.run(std::move(root));
}
