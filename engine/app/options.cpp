/*
 * Turns the command line into an AppOptions value, or into a one-line message about the first
 * argument it cannot accept. The main parser walks the arguments once, hands number, size and
 * file-name values to small checkers, and stops at the first failure. Nothing is printed or stored
 * while parsing; the caller passes the result to set_app_options, and other code then reads that
 * one process-wide copy. The resource folder is checked apart from parsing, because that check has
 * to touch the disk.
 */
#include <sys/stat.h>

#include "engine/app/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace orv {

namespace {

// Bounds each side of --size and is quoted in its error message; it also keeps the narrowing from
// long to int in parse_size lossless.
constexpr int MAX_VIEW_SIDE = 16384;

// Accepts the string only if strtol consumes it to the end, so "12a" and a lone "-" fail. A minus
// sign is allowed here, which leaves range checks to the callers. On failure out keeps its old
// value.
bool parse_int(const std::string& s, long& out) {
    if (s.empty() || s[0] == ' ' || s[0] == '+') return false;
    // strtol reports overflow only through errno and does not reset it on success, so a stale
    // value would reject a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || end != s.c_str() + s.size()) return false;
    out = v;
    return true;
}

bool parse_positive_real(const std::string& s, double& out) {
    if (s.empty() || s[0] == ' ' || s[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod also reads "inf" and "nan", hence the finiteness test.
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || v <= 0.0) return false;
    out = v;
    return true;
}

// Splits at the first x of either case: "1280x720" gives 1280 and 720. "1280x" fails on the empty
// height, and "10x20x30" fails because "20x30" is not a whole number.
bool parse_size(const std::string& s, IVec2& out) {
    size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    long w = 0, h = 0;
    if (!parse_int(s.substr(0, x), w) || !parse_int(s.substr(x + 1), h)) return false;
    if (w < 1 || h < 1 || w > MAX_VIEW_SIDE || h > MAX_VIEW_SIDE) return false;
    out = IVec2(int(w), int(h));
    return true;
}

bool ends_with_png(const std::string& s) {
    // Five characters is the shortest name with something before the extension, so a bare ".png"
    // is refused.
    if (s.size() < 5) return false;
    std::string tail = s.substr(s.size() - 4);
    // The cast matters because tolower is undefined for negative char values, which bytes of
    // non-ASCII names can be.
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// Starts from a fresh result, so options read before the error are dropped and the caller sees
// defaults.
ParsedOptions fail(std::string msg) {
    ParsedOptions r;
    r.ok = false;
    r.error = std::move(msg);
    return r;
}

}  // namespace

ParsedOptions parse_command_line(const std::vector<std::string>& args) {
    ParsedOptions r;
    AppOptions& o = r.options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inline_value = false;
        if (arg.rfind("--", 0) == 0) {
            // Cutting at the first equals sign lets the value hold more of them: "--root=a=b"
            // gives "a=b".
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inline_value = true;
            }
        }
        // Fetches the option's value from "--x=v" or the next argument.
        auto take_value = [&]() -> bool {
            if (inline_value) return true;
            if (i + 1 >= args.size()) return false;
            // Advancing i keeps the loop from reading the value again as a program name. The word
            // is taken even if it starts with a dash, so "--frames -5" complains about the number,
            // not about an unknown option.
            value = args[++i];
            return true;
        };
        auto is_flag = [&](const char* name) { return arg == name; };

        if (is_flag("--help") || arg == "-h") {
            if (inline_value) return fail(arg + " takes no value");
            o.help = true;
        } else if (is_flag("--headless") || is_flag("--stats")) {
            if (inline_value) return fail(arg + " takes no value");
            (arg == "--headless" ? o.headless : o.stats) = true;
        } else if (is_flag("--mute")) {
            if (inline_value) return fail(arg + " takes no value");
            o.mute = true;
        } else if (is_flag("--frames")) {
            if (!take_value()) return fail("--frames needs a number of frames");
            long n = 0;
            // Zero is refused because it stands for no limit in AppOptions; the upper bound
            // protects the cast to int where long is wider.
            if (!parse_int(value, n) || n < 1 || n > INT_MAX)
                return fail("--frames needs a whole number of frames of at least 1, got '" + value +
                            "'");
            o.frames = int(n);
        } else if (is_flag("--dt")) {
            if (!take_value()) return fail("--dt needs a frame time in seconds");
            double dt = 0.0;
            if (!parse_positive_real(value, dt) || dt > 1.0)
                return fail("--dt needs a frame time in seconds above 0 and at most 1, got '" +
                            value + "'");
            o.dt = dt;
        } else if (is_flag("--size")) {
            if (!take_value()) return fail("--size needs WIDTHxHEIGHT, e.g. 1280x720");
            if (!parse_size(value, o.size))
                return fail("--size needs WIDTHxHEIGHT with each side from 1 to " +
                            std::to_string(MAX_VIEW_SIDE) + ", got '" + value + "'");
        } else if (is_flag("--root")) {
            // The empty check catches "--root=", where take_value succeeds with nothing after the
            // sign.
            if (!take_value() || value.empty()) return fail("--root needs a directory");
            o.root = value;
        } else if (is_flag("--screenshot")) {
            if (!take_value()) return fail("--screenshot needs a file name ending in .png");
            if (!ends_with_png(value))
                return fail("--screenshot needs a file name ending in .png, got '" + value + "'");
            o.screenshot = value;
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option " + arg);
        } else if (arg.empty()) {
            return fail("empty program name");
        } else if (!o.program.empty()) {
            // Programs that take no arguments refuse these when they start (main).
            o.program_args.push_back(arg);
        } else {
            o.program = arg;
        }
    }
    return r;
}

ParsedOptions parse_command_line(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse_command_line(args);
}

std::string usage_text(const std::string& exe) {
    return "usage: " + exe +
           " [PROGRAM] [--headless] [--frames N] [--dt SECONDS] [--size WxH] [--root DIR]\n"
           "       " +
           std::string(exe.size(), ' ') +
           " [--screenshot FILE.png] [--stats] [--mute] [--help]\n"
           "\n"
           "  PROGRAM             a diagnostic program by name; without it the game starts\n"
           "                      on the boot screen\n"
           "  --headless          no window and no GPU (null renderer); the view keeps its size\n"
           "  --frames N          quit after N displayed frames\n"
           "  --dt SECONDS        fixed frame time instead of the measured one; not paced\n"
           "  --size WxH          window or view size in pixels (default 1280x720)\n"
           "  --root DIR          resource root holding assets/ and data/ (default: the first\n"
           "                      folder above the executable that holds them)\n"
           "  --screenshot FILE.png\n"
           "                      save the last displayed frame when the program quits;\n"
           "                      with --headless the picture is blank (black) at the view size\n"
           "  --stats             at quit, print frames, mean and worst frame time, and the\n"
           "                      draw calls, objects and primitives of the last frame\n"
           "  --mute              start the game's sound muted (M mutes and unmutes)\n"
           "  --help              show this text\n";
}

namespace {
// The static is built on first use, so callers get the defaults until set_app_options has run.
AppOptions& current_options() {
    static AppOptions opts;
    return opts;
}
}  // namespace

std::string root_problem(const std::string& root) {
    auto is_dir = [](const std::string& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    // This test must come first: stat fails on an empty path, so root.back() below is not reached
    // with an empty string.
    if (!is_dir(root)) return "no such folder";
    std::string d = root.back() == '/' ? root : root + "/";
    // One of the two folders is enough; the root is refused only when both are absent.
    if (!is_dir(d + "assets") && !is_dir(d + "data")) return "holds neither assets/ nor data/";
    return "";
}

const AppOptions& app_options() {
    return current_options();
}
void set_app_options(const AppOptions& opts) {
    current_options() = opts;
}

}  // namespace orv
