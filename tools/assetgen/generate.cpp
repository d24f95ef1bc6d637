/*
 * Turns the list of generators into files on disk. Each piece of output is a named job holding a
 * closure; generate_tree keeps the wanted jobs, lets a few threads take them from a shared
 * counter, and then checks on disk every path the jobs reported. Jobs share no results: each
 * writes into its own slot, so the counter is the only thing the threads compete for. The slots
 * are read only after all threads have been joined.
 */
#include "tools/assetgen/generate.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/core/format.h"
#include "tools/assetgen/data_files.h"
#include "tools/assetgen/glb.h"
#include "tools/assetgen/models.h"
#include "tools/assetgen/sky.h"
#include "tools/assetgen/textures.h"

namespace fs = std::filesystem;

namespace orv::assetgen {

namespace {

// The closure appends the paths it means to write to the first list, may fill the string with a
// summary line, and returns false on failure.
struct Job {
    std::string name;
    std::function<bool(const GenOptions&, std::vector<std::string>&, std::string&)> run;
};

// Takes the path of a file and creates the folders above it, not the file.
bool ensure_dir(const std::string& file) {
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    // create_directories also returns false when the folder already exists, so success is judged
    // by the error code. Several jobs share a folder, which makes that the usual case.
    return !ec;
}

bool write_text(const std::string& path, const std::string& text) {
    if (!ensure_dir(path)) return false;
    // Binary mode keeps line ends as they are, so the bytes do not depend on the platform.
    std::ofstream f(path, std::ios::binary);
    f << text;
    return bool(f);
}

std::string last_component(const std::string& folder) {
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

bool write_pbr_set(const GenOptions& o, const PbrSetDef& def, std::vector<std::string>& files) {
    SurfaceMaps m = def.make(o.tex_size);
    std::string prefix =
        o.root + "/assets/tex/cc0/" + def.folder + "/" + last_component(def.folder) + "_";
    // Only the parent folder of this path is used, so no file with the x is created.
    if (!ensure_dir(prefix + "x")) return false;
    // Normals and occlusion are both derived from the height field with the same depth and tile
    // size, which keeps them in step with each other.
    Image normal = normal_from_height(m.height, m.depth_m, m.tile_m);
    Field ao = ao_from_height(m.height, m.depth_m, m.tile_m);
    bool ok = write_jpg(prefix + "albedo.jpg", m.albedo, 90) &&
              write_jpg(prefix + "normal.jpg", normal, 92) &&
              write_jpg(prefix + "rough.jpg", to_image(m.rough), 90) &&
              write_jpg(prefix + "ao.jpg", to_image(ao), 90);
    // The paths are listed even if a write failed, so that generate_tree can name the files that
    // are not there. The && chain above stops at the first failure and leaves the later maps
    // unwritten.
    for (const char* s : {"albedo.jpg", "normal.jpg", "rough.jpg", "ao.jpg"})
        files.push_back(prefix + s);
    return ok;
}

// The height field serves only for the occlusion image here; no normal or roughness map is written
// for a wall.
bool write_wall(const GenOptions& o, const WallDef& def, std::vector<std::string>& files) {
    SurfaceMaps m = def.make(o.tex_size);
    std::string base = o.root + "/assets/tex/wall/" + def.kind;
    if (!ensure_dir(base)) return false;
    Field ao = ao_from_height(m.height, m.depth_m, m.tile_m, 1.2f);
    bool ok = write_png(base + ".png", m.albedo) && write_png(base + "_ao.png", to_image(ao));
    files.push_back(base + ".png");
    files.push_back(base + "_ao.png");
    return ok;
}

bool write_model(const std::string& path, const Model& m, std::vector<std::string>& files,
                 std::string& line) {
    if (!ensure_dir(path)) return false;
    // Listed before the write, so a model that could not be written shows up as a missing file.
    files.push_back(path);
    Vec3 lo, hi;
    m.bounds(lo, hi);
    line = strprintf("%s tris=%zu size=%.2fx%.2fx%.2f", m.name.c_str(), m.triangle_count(),
                     hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    return write_glb(path, m);
}

// Builds the full job list without running anything. After the final partition the sky comes first
// and the others keep the order in which they are added here.
std::vector<Job> all_jobs() {
    std::vector<Job> jobs;
    // The closures hold references to the definitions, so the list being looped over must outlive
    // the jobs. The same goes for the walls.
    for (const PbrSetDef& d : pbr_sets())
        jobs.push_back({"tex:" + last_component(d.folder),
                        [&d](const GenOptions& o, auto& files, std::string&) {
                            return write_pbr_set(o, d, files);
                        }});
    for (const WallDef& d : wall_kinds())
        jobs.push_back({"wall:" + d.kind, [&d](const GenOptions& o, auto& files, std::string&) {
                            return write_wall(o, d, files);
                        }});
    jobs.push_back({"sky", [](const GenOptions& o, auto& files, std::string&) {
                        std::string p = o.root + "/assets/tex/sky_noon.jpg";
                        files.push_back(p);
                        return ensure_dir(p) &&
                               write_jpg(p, make_sky(o.sky_width, o.sky_width / 2), 92);
                    }});
    // The index is captured by value because the job runs long after the loop variable is gone.
    // Job names are not padded: kit:3 writes building_N03.glb.
    for (int i = 0; i < KIT_COUNT; ++i)
        jobs.push_back(
            {strprintf("kit:%d", i), [i](const GenOptions& o, auto& files, std::string& line) {
                 return write_model(o.root + strprintf("/assets/kit/building_N%02d.glb", i),
                                    make_kit_building(i), files, line);
             }});
    for (int i = 0; i < LIBRARY_COUNT; ++i)
        jobs.push_back(
            {strprintf("lib:%d", i), [i](const GenOptions& o, auto& files, std::string& line) {
                 return write_model(o.root + strprintf("/assets/buildings4/building_%d.glb", i),
                                    make_library_building(i), files, line);
             }});
    jobs.push_back({"car", [](const GenOptions& o, auto& files, std::string& line) {
                        return write_model(o.root + "/assets/car/hero_car.glb", make_hero_car(),
                                           files, line);
                    }});
    jobs.push_back({"data", [](const GenOptions& o, auto& files, std::string&) {
                        std::string a = o.root + "/data/vehicle_reference.json";
                        std::string b = o.root + "/assets/pads/mappings.json";
                        std::string c = o.root + "/data/world.json";
                        files.push_back(a);
                        files.push_back(b);
                        files.push_back(c);
                        return write_text(a, vehicle_reference_json()) &&
                               write_text(b, pad_mappings_json()) &&
                               write_text(c, world_package_json());
                    }});
    // Slowest first, so two threads finish at about the same time.
    std::stable_partition(jobs.begin(), jobs.end(), [](const Job& j) { return j.name == "sky"; });
    return jobs;
}

}  // namespace

// Gives the names that GenOptions::only is compared with; the match must be exact.
std::vector<std::string> job_names() {
    std::vector<std::string> names;
    for (const Job& j : all_jobs()) names.push_back(j.name);
    return names;
}

GenResult generate_tree(const GenOptions& opt) {
    std::vector<Job> jobs = all_jobs();
    if (!opt.only.empty())
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                                  [&](const Job& j) {
                                      return std::find(opt.only.begin(), opt.only.end(), j.name) ==
                                             opt.only.end();
                                  }),
                   jobs.end());
    GenResult res;
    // Sized before any thread starts, so no slot moves while the workers write and no lock is
    // needed.
    std::vector<std::vector<std::string>> files(jobs.size());
    std::vector<std::string> lines(jobs.size());
    // Holds char and not bool because vector<bool> packs several flags into one byte, and threads
    // setting neighbouring flags would then race.
    std::vector<char> ok(jobs.size(), 0);
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        // fetch_add returns the old value, so each index goes to exactly one thread. Each worker
        // overshoots once before it stops: 3 jobs on 2 threads leave the counter at 5.
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();)
            ok[i] = jobs[i].run(opt, files[i], lines[i]);
    };
    // The count includes the calling thread. Asking for 8 threads with 3 jobs gives 3, and 0
    // threads or an empty job list still gives 1.
    int n = std::max(1, std::min(opt.threads, int(jobs.size())));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does its share through the direct worker call below.
    for (int t = 1; t < n; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    // Report in job order, whatever order the threads finished in.
    for (size_t i = 0; i < jobs.size(); ++i) {
        // A failed job does not stop the others; its name is recorded and its files are still
        // checked below.
        if (!ok[i]) {
            res.ok = false;
            res.errors.push_back(jobs[i].name);
        }
        if (!lines[i].empty()) res.lines.push_back(lines[i]);
        for (const std::string& f : files[i]) {
            std::error_code ec;
            auto sz = fs::file_size(f, ec);
            // On failure file_size returns the largest possible value, so the error has to be
            // tested before the size is added.
            if (ec) {
                res.ok = false;
                res.errors.push_back(f);
                continue;
            }
            res.files += 1;
            res.bytes += size_t(sz);
        }
    }
    return res;
}

}  // namespace orv::assetgen
