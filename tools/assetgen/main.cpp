// assetgen: writes Orvandel's resource tree (textures, sky, models, data files) from seeds.
//   assetgen --out DIR [--threads N] [--size PX] [--only JOB ...] [--preview DIR] [--list]
// The build runs it into the build folder; --preview also writes contact sheets and model
// views for a person to look at.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/format.h"
#include "engine/core/log.h"
#include "tools/assetgen/generate.h"

using namespace orv;
using namespace orv::assetgen;

int main(int argc, char** argv) {
    GenOptions opt;
    std::string preview;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option by advancing the loop's own i, so the loop
        // then carries on past the value. With --size 512 at i = 3 it returns argv[4], and the
        // next pass starts at i = 5. A missing value ends the program with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                log_err("assetgen: " + a + " needs a value");
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--out")
            opt.root = value();
        else if (a == "--threads")
            opt.threads = std::atoi(value().c_str());
        else if (a == "--size")
            opt.tex_size = std::atoi(value().c_str());
        else if (a == "--only")
            opt.only.push_back(value());
        else if (a == "--preview")
            preview = value();
        else if (a == "--list")
            list = true;
        else {
            log_err(
                "usage: assetgen --out DIR [--threads N] [--size PX] [--only JOB] [--preview DIR] "
                "[--list]");
            return 2;
        }
    }
    // Listing comes before the --out check, so --list works without an output folder.
    if (list) {
        for (const std::string& n : job_names()) log_out(n);
        return 0;
    }
    if (opt.root.empty()) {
        log_err("assetgen: --out DIR is required");
        return 2;
    }
    // x & (x - 1) clears the lowest set bit, so it is 0 for a power of two: 512 & 511 is 0, while
    // 768 & 767 leaves 512 and is refused. The lower limit also catches the 0 that atoi returns
    // for text that is not a number.
    if (opt.tex_size < 16 || (opt.tex_size & (opt.tex_size - 1))) {
        log_err("assetgen: --size must be a power of two of at least 16");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    GenResult r = generate_tree(opt);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const std::string& l : r.lines) log_out("[assetgen] " + l);
    for (const std::string& e : r.errors) log_err("[assetgen] FAILED " + e);
    log_out(strprintf("[assetgen] %zu files, %zu bytes in %.2f s on %d threads", r.files, r.bytes,
                      secs, opt.threads));
    // A failed generation does not stop the previews, but the final exit status still reports it.
    // Bad usage gives 2, failed work gives 1.
    if (!preview.empty()) {
        std::vector<std::string> written;
        if (!write_previews(opt.root, preview, written)) {
            log_err("[assetgen] preview failed");
            return 1;
        }
        for (const std::string& w : written) log_out("[assetgen] preview " + w);
    }
    return r.ok ? 0 : 1;
}
