// Writes the whole resource tree (assets/ and data/) under a root folder, running the
// independent pieces on a few threads. The output is the same bytes on every run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orv::assetgen {

struct GenOptions {
    std::string root;  // gets assets/ and data/
    // Texture sets and wall images, square. 512 px: over the 1 to 4 m a tile covers that is
    // 2 to 8 mm a texel, about one texel a screen pixel on a phone near the car, and the
    // seven sets take about 39 MB as RGBA8 with mip-maps (1024 px would take 156 MB).
    int tex_size = 512;
    int sky_width = 2048;  // the sky panorama is twice as wide as high
    int threads = 2;
    std::vector<std::string> only;  // job names to run; empty: all
};

struct GenResult {
    bool ok = true;
    size_t files = 0;
    size_t bytes = 0;
    std::vector<std::string> errors;
    std::vector<std::string> lines;  // one summary line per job
};

std::vector<std::string> job_names();
GenResult generate_tree(const GenOptions& opt);

// Contact sheets of the written textures and flat-shaded views of every model, as PNG
// files in `dir` (read back from `root`).
bool write_previews(const std::string& root, const std::string& dir,
                    std::vector<std::string>& written);

}  // namespace orv::assetgen
