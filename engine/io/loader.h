// The background loader: decodes a scene file, or a scene package (a list of files), on a
// worker thread while the main thread keeps drawing (in the page, which has one thread, in
// slices of a file or more each time status() is asked), and reports status and progress
// for polling once per frame. Decoded resources land in the resource cache, so a later
// load_scene / load_mesh / load_texture of a listed file returns at once; GPU uploads are
// the renderer's and stay on the main thread.
//
//   BackgroundLoader& bl = background_loader();
//   int err = bl.request("data/world.json", LoadKind::ScenePackage);   // 0: accepted
//   double p;  LoadStatus st = bl.status("data/world.json", &p);         // each frame
//   if (st == LoadStatus::Loaded) auto pkg = bl.fetch_package("data/world.json");
//
// Status: InProgress until the worker is done; Loaded; Failed when the file is missing,
// unreadable or (a scene) does not decode; Invalid for a file that is not of the kind
// asked for (a package file that is not a package) and for a path never requested.
// Progress is a fraction in [0, 1] that only grows: the share of the listed files' bytes
// decoded so far, 1 once loaded.
//
// A scene package is a JSON object with a "package" name and lists of resource paths:
//
//   { "package": "world",
//     "scenes":   ["assets/buildings4/building_0.glb"],
//     "meshes":   ["assets/kit/building_N00.glb"],
//     "textures": ["assets/tex/sky_noon.jpg",
//                  {"path": "assets/tex/wall/brick.png", "srgb": true, "mipmaps": false}] }
//
// A texture given as plain text is a colour map with mip-maps; say "srgb": false for data
// maps (normal, roughness, occlusion) and "mipmaps": false for images used as read, so the
// cache key matches the later load_texture call. A listed file that is missing or broken
// is warned about and counted in ScenePackage::failed; the package still loads, since the
// game leaves out what is missing. The world's package is data/world.json.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/gltf_scene.h"
#include "engine/io/json.h"
#include "engine/io/texture_file.h"

namespace orv {

enum class LoadKind { Scene, ScenePackage };
enum class LoadStatus { Invalid, InProgress, Failed, Loaded };
const char* load_status_name(LoadStatus s);  // "invalid", "in progress", "failed", "loaded"

// Codes of a refused request.
constexpr int LOAD_OK = 0;
constexpr int LOAD_ERR_BAD_PATH = 1;       // empty path
constexpr int LOAD_ERR_KIND_MISMATCH = 2;  // the path is already requested as another kind
constexpr int LOAD_ERR_STOPPED = 3;        // the loader is shutting down

struct PackageTexture {
    std::string path;
    TextureLoad how;
};

struct ScenePackage {
    std::string path;  // the package file
    std::string name;  // its "package" value
    std::vector<std::string> scenes;
    std::vector<std::string> meshes;
    std::vector<PackageTexture> textures;
    size_t failed = 0;  // listed files that did not decode (each warned once)

    // What the package decoded (null for a file that failed or is not listed).
    std::shared_ptr<SceneResource> scene(const std::string& path) const;
    std::shared_ptr<Mesh> mesh(const std::string& path) const;
    std::shared_ptr<Texture> texture(const std::string& path) const;

    // Holding the results keeps them alive as long as the package, cache or not.
    std::map<std::string, std::shared_ptr<SceneResource>> scene_results;
    std::map<std::string, std::shared_ptr<Mesh>> mesh_results;
    std::map<std::string, std::shared_ptr<Texture>> texture_results;
};

// Parses package text. Returns null (with the reason) when it is not a scene package;
// bad list entries are skipped with a warning.
std::shared_ptr<ScenePackage> parse_scene_package(const std::string& text, const std::string& path,
                                                  std::string* error);

class BackgroundLoader {
  public:
    BackgroundLoader();
    ~BackgroundLoader();  // stops after the file being decoded and joins the worker
    BackgroundLoader(const BackgroundLoader&) = delete;
    BackgroundLoader& operator=(const BackgroundLoader&) = delete;

    // Queues a load; 0 when accepted (also when the path is already requested as this kind),
    // else a LOAD_ERR_ code.
    int request(const std::string& path, LoadKind kind);
    LoadStatus status(const std::string& path, double* progress = nullptr) const;
    std::string error(const std::string& path) const;  // why it failed or is invalid

    // The result once Loaded, else null.
    std::shared_ptr<SceneResource> fetch_scene(const std::string& path) const;
    std::shared_ptr<ScenePackage> fetch_package(const std::string& path) const;

    // Blocks until the path is no longer in progress (tests, benchmarks, tools).
    LoadStatus wait(const std::string& path) const;

    // Without threads (the page) the work is done by status() and wait(), in slices of
    // about this long between frames: one file at least.
    static constexpr double SLICE_SEC = 0.008;

  private:
    struct Job;
    void run();
    bool work_on(Job& job);  // one step of a job; true once it is finished
    void work_slice(double budget_sec);
    void load_scene_job(Job& job);
    bool load_package_step(Job& job);  // the page: one file per call, true once finished
    void load_package_job(Job& job);   // a worker thread: all of it, images on a helper too
    // Ends a package job with its status, why and what was read (under the lock).
    void finish_package(Job& job, LoadStatus st, const std::string& why,
                        std::shared_ptr<ScenePackage> pkg);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stop_ = false;
    std::thread worker_;
};

// The process's loader, made on first use.
BackgroundLoader& background_loader();

}  // namespace orv
