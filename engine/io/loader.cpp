/*
 * Loads scenes and packages in the background: a caller uses request(), polls status() or blocks
 * in wait(), then fetches the result. Each path has one Job, found through jobs_ and lined up in
 * queue_. Natively a worker thread takes jobs in order through run(); under Emscripten status()
 * and wait() do the work themselves in slices. Files are decoded without holding mutex_, which
 * guards the containers, stop_ and the published results. A job's result and final status are set
 * under one lock, so a reader that sees Loaded also sees the data. A file that fails inside a
 * package is counted, and the package still loads.
 */
#include "engine/io/loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/io/paths.h"
#include "engine/io/text_file.h"

namespace orv {

// Shared by jobs_, queue_ and whoever is working or waiting on it, so a Job stays alive after the
// lock used to find it is released.
struct BackgroundLoader::Job {
    std::string path;
    LoadKind kind = LoadKind::Scene;
    // Written by the worker under the loader's mutex once decoding ends.
    LoadStatus status = LoadStatus::InProgress;
    std::string error;
    std::shared_ptr<SceneResource> scene;
    std::shared_ptr<ScenePackage> package;
    // Read without the lock while in progress; only ever grows.
    std::atomic<double> progress{0.0};
    // A package is worked on one file at a time (see work_on); this is how far it got.
    std::shared_ptr<ScenePackage> pending;
    // One index over scenes, meshes and textures taken as a single sequence. With 2 scenes and 3
    // meshes, index 4 is the third mesh and index 5 the first texture.
    size_t next_file = 0;
    double total_weight = 0.0;
    double done_weight = 0.0;
};

const char* load_status_name(LoadStatus s) {
    switch (s) {
        case LoadStatus::Invalid:
            return "invalid";
        case LoadStatus::InProgress:
            return "in progress";
        case LoadStatus::Failed:
            return "failed";
        case LoadStatus::Loaded:
            return "loaded";
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return "?";
}

namespace {

template <class T>
std::shared_ptr<T> find_in(const std::map<std::string, std::shared_ptr<T>>& m,
                           const std::string& key) {
    // Null means either that the key is absent or that its file failed to load, since failed files
    // are stored as null entries.
    auto it = m.find(key);
    return it == m.end() ? nullptr : it->second;
}

// A value of the wrong type counts as missing: "srgb": 0 gives the fallback, not false.
bool read_bool(const Json& obj, const char* key, bool fallback) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

void read_paths(const Json& doc, const char* key, const std::string& where,
                std::vector<std::string>& out) {
    auto it = doc.find(key);
    if (it == doc.end()) return;
    // A malformed list costs only itself and a bad entry only that entry; the rest of the package
    // is still used. A missing key is normal and gives no warning.
    if (!it->is_array()) {
        log_warning(where + ": \"" + key + "\" is not a list; ignored");
        return;
    }
    for (const Json& e : *it) {
        if (e.is_string() && !e.get<std::string>().empty())
            out.push_back(e.get<std::string>());
        else
            log_warning(where + ": an entry of \"" + key + "\" is not a path; skipped");
    }
}

double file_weight(const std::string& rel) {
    struct stat st;
    // Missing files still count a little, so the fraction moves past them too.
    if (::stat(resource_path(rel).c_str(), &st) != 0 || st.st_size <= 0) return 1.0;
    // Bytes on disk stand in for loading time, so a large scene moves the progress more than a
    // small texture.
    return static_cast<double>(st.st_size);
}

// A package file read and parsed. Null when it is missing (Failed), unreadable (Failed) or not
// a package (Invalid, warned), with the reason in `why`.
std::shared_ptr<ScenePackage> read_package_file(const std::string& rel, LoadStatus& status,
                                                std::string& why) {
    std::string abs = resource_path(rel);
    // Failed is the status for both early returns below; it changes to Invalid only when the text
    // was read but is not a package. On success the caller takes the returned pointer as the
    // answer and ignores this status.
    status = LoadStatus::Failed;
    if (!file_exists(abs)) {
        why = "file not found";
        return nullptr;
    }
    std::optional<std::string> text = read_text_file(abs, size_t(16) << 20);
    if (!text) {
        why = "cannot be read";
        return nullptr;
    }
    auto pkg = parse_scene_package(*text, rel, &why);
    if (!pkg) {
        log_warning(rel + ": " + why);
        status = LoadStatus::Invalid;
    }
    return pkg;
}

// The progress weight of everything a package lists.
double package_weight(const ScenePackage& pkg) {
    // Uses the same file_weight that the loading code adds per finished file, so the two sums meet
    // at the end. A path listed twice is weighed twice in both.
    double total = 0.0;
    for (const auto& p : pkg.scenes) total += file_weight(p);
    for (const auto& p : pkg.meshes) total += file_weight(p);
    for (const auto& t : pkg.textures) total += file_weight(t.path);
    return total;
}

}  // namespace

std::shared_ptr<SceneResource> ScenePackage::scene(const std::string& p) const {
    return find_in(scene_results, p);
}
std::shared_ptr<Mesh> ScenePackage::mesh(const std::string& p) const {
    return find_in(mesh_results, p);
}
std::shared_ptr<Texture> ScenePackage::texture(const std::string& p) const {
    return find_in(texture_results, p);
}

// Only a document that is not an object, or one without a string under "package", is rejected.
// Everything else is optional, so a package listing no files is valid. No listed file is opened
// here; the lists are just filled for the loader to walk.
std::shared_ptr<ScenePackage> parse_scene_package(const std::string& text, const std::string& path,
                                                  std::string* error) {
    Json doc = parse_json(text);
    auto fail = [&](const char* why) -> std::shared_ptr<ScenePackage> {
        if (error) *error = std::string(why);
        return nullptr;
    };
    if (!doc.is_object()) return fail("not an object");
    auto name = doc.find("package");
    if (name == doc.end() || !name->is_string())
        return fail("not a scene package (no \"package\" name)");
    auto pkg = std::make_shared<ScenePackage>();
    pkg->path = path;
    pkg->name = name->get<std::string>();
    read_paths(doc, "scenes", path, pkg->scenes);
    read_paths(doc, "meshes", path, pkg->meshes);
    auto tex = doc.find("textures");
    if (tex != doc.end() && !tex->is_array()) {
        log_warning(path + ": \"textures\" is not a list; ignored");
    } else if (tex != doc.end()) {
        for (const Json& e : *tex) {
            PackageTexture t;
            if (e.is_string()) {
                t.path = e.get<std::string>();
            } else if (e.is_object()) {
                // An object without a usable path leaves t.path empty, which the test below treats
                // like any other bad entry. The flags default to true when absent.
                t.path = json_string(e, "path", "");
                t.how.srgb = read_bool(e, "srgb", true);
                t.how.mipmaps = read_bool(e, "mipmaps", true);
            }
            if (t.path.empty()) {
                log_warning(path + ": an entry of \"textures\" is not a path; skipped");
                continue;
            }
            pkg->textures.push_back(t);
        }
    }
    return pkg;
}

BackgroundLoader::BackgroundLoader() {
#ifndef __EMSCRIPTEN__
    // Started in the constructor body, when the mutex, condition variable and queue that run()
    // uses already exist.
    worker_ = std::thread([this] { run(); });
#endif
}

BackgroundLoader::~BackgroundLoader() {
    {
        // stop_ changes under the lock so the worker cannot miss it between testing its condition
        // and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // The join waits for the file being decoded. A package tests stop_ between files, but a single
    // scene runs to its end.
    if (worker_.joinable()) worker_.join();
}

int BackgroundLoader::request(const std::string& path, LoadKind kind) {
    if (path.empty()) return LOAD_ERR_BAD_PATH;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return LOAD_ERR_STOPPED;
        auto it = jobs_.find(path);
        // An entry counts whatever its status, so asking again for a path that has failed returns
        // LOAD_OK and does not queue it again. One path cannot be requested as both kinds.
        if (it != jobs_.end()) return it->second->kind == kind ? LOAD_OK : LOAD_ERR_KIND_MISMATCH;
        auto job = std::make_shared<Job>();
        job->path = path;
        job->kind = kind;
        jobs_[path] = job;
        queue_.push_back(job);
    }
    // The worker and the callers of wait() sleep on the same condition variable. Waking just one
    // could pick a waiting caller and leave the worker asleep with a job queued.
    changed_.notify_all();
    return LOAD_OK;
}

LoadStatus BackgroundLoader::status(const std::string& path, double* progress) const {
#ifdef __EMSCRIPTEN__
    // One thread in the page: the work goes in slices, one each time the game looks.
    const_cast<BackgroundLoader*>(this)->work_slice(SLICE_SEC);
#endif
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = jobs_.find(path);
    if (it == jobs_.end()) {
        if (progress) *progress = 0.0;
        return LoadStatus::Invalid;
    }
    // Both values are read under the lock that finishing a job takes, so Loaded comes with a
    // progress of 1. A failed job keeps whatever fraction it had reached.
    if (progress) *progress = it->second->progress.load();
    return it->second->status;
}

std::string BackgroundLoader::error(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = jobs_.find(path);
    return it == jobs_.end() ? "never requested" : it->second->error;
}

std::shared_ptr<SceneResource> BackgroundLoader::fetch_scene(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = jobs_.find(path);
    // Null covers an unknown path, a job still running and a failed one; status() tells them
    // apart. A path requested as a package also gives null, because its scene is not set.
    if (it == jobs_.end() || it->second->status != LoadStatus::Loaded) return nullptr;
    return it->second->scene;
}

std::shared_ptr<ScenePackage> BackgroundLoader::fetch_package(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = jobs_.find(path);
    // A package returned here may still hold files that failed; its failed count and null results
    // show them.
    if (it == jobs_.end() || it->second->status != LoadStatus::Loaded) return nullptr;
    return it->second->package;
}

LoadStatus BackgroundLoader::wait(const std::string& path) const {
#ifdef __EMSCRIPTEN__
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = jobs_.find(path);
            if (it == jobs_.end()) return LoadStatus::Invalid;
            if (it->second->status != LoadStatus::InProgress || stop_) return it->second->status;
        }
        const_cast<BackgroundLoader*>(this)->work_slice(SLICE_SEC);
    }
#endif
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = jobs_.find(path);
    if (it == jobs_.end()) return LoadStatus::Invalid;
    // Copied so the job stays valid while the wait below releases the lock.
    std::shared_ptr<Job> job = it->second;
    // Shutting down also ends the wait, in which case the status returned can still be InProgress.
    changed_.wait(lock, [&] { return job->status != LoadStatus::InProgress || stop_; });
    return job->status;
}

void BackgroundLoader::run() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition is tested before sleeping, so a request queued before the worker got
            // here is picked up at once.
            changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            job = queue_.front();
            queue_.pop_front();
        }
        // Runs without the lock, so status() and request() do not block behind decoding. The loop
        // body is empty because the work is done in the condition.
        while (!work_on(*job)) {
        }
        // The final status is already set under the mutex at this point, so waiters that wake find
        // it changed.
        changed_.notify_all();
    }
}

void BackgroundLoader::work_slice(double budget_sec) {
    double start = ticks_sec_precise();
    do {
        std::shared_ptr<Job> job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_ || queue_.empty()) return;
            // The job stays at the front until it is finished, since a package needs many steps
            // and must be found again by the next slice.
            job = queue_.front();
        }
        if (work_on(*job)) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!queue_.empty() && queue_.front() == job) queue_.pop_front();
        }
    } while (ticks_sec_precise() - start < budget_sec);
}

// Returns true once the job has its final status and false when more steps remain. The lock must
// not be held, because the finishing code takes it.
bool BackgroundLoader::work_on(Job& job) {
    if (job.kind == LoadKind::Scene) {
        load_scene_job(job);
        return true;
    }
#ifdef __EMSCRIPTEN__
    return load_package_step(job);
#else
    load_package_job(job);
    return true;
#endif
}

void BackgroundLoader::load_scene_job(Job& job) {
    // Tested separately because load_scene gives null for any failure; this tells a missing file
    // (Failed) from one that does not decode (Invalid).
    bool exists = file_exists(resource_path(job.path));
    std::shared_ptr<SceneResource> scene = exists ? load_scene(job.path) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (scene) {
        job.scene = scene;
        job.progress = 1.0;
        job.status = LoadStatus::Loaded;
    } else {
        job.error = exists ? "not a readable glTF scene" : "file not found";
        job.status = exists ? LoadStatus::Invalid : LoadStatus::Failed;
    }
}

// Ends a package job for both the threaded and the stepwise path. The package and progress are
// stored before the lock is released, together with the status.
void BackgroundLoader::finish_package(Job& job, LoadStatus st, const std::string& why,
                                      std::shared_ptr<ScenePackage> pkg) {
    std::lock_guard<std::mutex> lock(mutex_);
    job.error = why;
    job.package = std::move(pkg);
    if (st == LoadStatus::Loaded) job.progress = 1.0;
    job.status = st;
    job.pending.reset();  // the page's stepwise reading is over
}

#ifdef __EMSCRIPTEN__
// The page has one thread: a package is read one file per step, between frames.
bool BackgroundLoader::load_package_step(Job& job) {
    auto finish = [&](LoadStatus st, const std::string& why, std::shared_ptr<ScenePackage> pkg) {
        finish_package(job, st, why, std::move(pkg));
        return true;
    };
    // The first step reads the list and sets up the counters; later steps find pending set and go
    // straight to the next file.
    if (!job.pending) {
        LoadStatus st;
        std::string why;
        auto pkg = read_package_file(job.path, st, why);
        if (!pkg) return finish(st, why, nullptr);
        job.total_weight = package_weight(*pkg);
        job.done_weight = 0.0;
        job.next_file = 0;
        job.pending = pkg;
    }
    ScenePackage& pkg = *job.pending;
    size_t n_scenes = pkg.scenes.size(), n_meshes = pkg.meshes.size();
    size_t count = n_scenes + n_meshes + pkg.textures.size();
    // Finishes a package that lists nothing, which would otherwise be indexed past the end of its
    // lists.
    if (job.next_file >= count) return finish(LoadStatus::Loaded, "", job.pending);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return finish(LoadStatus::Failed, "loader stopped", nullptr);
    }
    // Scenes, then meshes, then textures: one file per step.
    size_t i = job.next_file++;
    std::string p;
    if (i < n_scenes) {
        p = pkg.scenes[i];
        auto sc = load_scene(p);
        if (!sc) ++pkg.failed;
        pkg.scene_results[p] = sc;
    } else if (i < n_scenes + n_meshes) {
        p = pkg.meshes[i - n_scenes];
        auto m = load_mesh(p);
        if (!m) ++pkg.failed;
        pkg.mesh_results[p] = m;
    } else {
        const PackageTexture& t = pkg.textures[i - n_scenes - n_meshes];
        p = t.path;
        auto tex = load_texture(t.path, t.how);
        if (!tex) ++pkg.failed;
        pkg.texture_results[t.path] = tex;
    }
    job.done_weight += file_weight(p);
    // With files of 300 and 700 bytes, the first gives 0.3. The second gives 1.0, held at 0.999
    // until finish_package sets 1. The upper clamp also covers a file that grew after the total
    // was taken.
    double f = job.total_weight > 0.0 ? std::min(job.done_weight / job.total_weight, 1.0) : 1.0;
    // Never report 1 before the status says loaded.
    job.progress = std::max(job.progress.load(), std::min(f, 0.999));
    if (job.next_file >= count) return finish(LoadStatus::Loaded, "", job.pending);
    return false;
}

#else
void BackgroundLoader::load_package_job(Job& job) {
    auto finish = [&](LoadStatus st, const std::string& why, std::shared_ptr<ScenePackage> pkg) {
        finish_package(job, st, why, std::move(pkg));
    };
    LoadStatus st;
    std::string why;
    auto pkg = read_package_file(job.path, st, why);
    if (!pkg) return finish(st, why, nullptr);

    const double total = package_weight(*pkg);
    double done = 0.0;
    std::mutex progress_mutex;  // the texture decoders report from two threads
    // Called from both decoding threads, so the lock covers the running sum and the progress
    // derived from it.
    auto advance = [&](const std::string& p) {
        std::lock_guard<std::mutex> lock(progress_mutex);
        done += file_weight(p);
        double f = total > 0.0 ? std::min(done / total, 1.0) : 1.0;
        // Never report 1 before the status says loaded.
        job.progress = std::max(job.progress.load(), std::min(f, 0.999));
    };
    auto stopping = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    };
    // The images decode on a second thread from the start, while this one reads the scenes
    // and meshes and then joins in: decoding is most of a package's time, and the main
    // thread mostly waits for it on the boot screen.
    std::vector<std::shared_ptr<Texture>> textures(pkg->textures.size());
    // fetch_add gives each index to one thread only, so both can write to `textures` without a
    // lock. The vector is sized before the helper starts and is not resized, which keeps its
    // elements in place.
    std::atomic<size_t> next_texture{0};
    auto decode_textures = [&] {
        while (true) {
            size_t i = next_texture.fetch_add(1);
            if (i >= textures.size() || stopping()) return;
            const PackageTexture& t = pkg->textures[i];
            textures[i] = load_texture(t.path, t.how);
            advance(t.path);
        }
    };
    std::thread helper;
    try {
        helper = std::thread(decode_textures);
    } catch (...) {
        // No second thread to be had: this one decodes everything below.
    }
    auto stop_early = [&] {
        // Moving the index to the end makes the helper quit after its current image. It must be
        // joined before this function returns, because its lambda refers to local variables here
        // and destroying a joinable thread ends the process.
        next_texture = textures.size();
        if (helper.joinable()) helper.join();
        return finish(LoadStatus::Failed, "loader stopped", nullptr);
    };
    for (const auto& p : pkg->scenes) {
        if (stopping()) return stop_early();
        auto s = load_scene(p);
        // A failure adds to the count and stores a null entry, and the loading goes on.
        if (!s) ++pkg->failed;
        pkg->scene_results[p] = s;
        advance(p);
    }
    for (const auto& p : pkg->meshes) {
        if (stopping()) return stop_early();
        auto m = load_mesh(p);
        if (!m) ++pkg->failed;
        pkg->mesh_results[p] = m;
        advance(p);
    }
    // This thread now takes images from the same index as the helper. If no helper could be
    // started, it decodes them all.
    decode_textures();
    if (helper.joinable()) helper.join();
    // Tested before counting, because a stop leaves undecoded slots null and they would look like
    // failed textures.
    if (stopping()) return finish(LoadStatus::Failed, "loader stopped", nullptr);
    // The results are gathered only after the join, so failed and the map are written by one
    // thread. If a path is listed twice with different settings, the map keeps the later one.
    for (size_t i = 0; i < textures.size(); ++i) {
        if (!textures[i]) ++pkg->failed;
        pkg->texture_results[pkg->textures[i].path] = textures[i];
    }
    finish(LoadStatus::Loaded, "", pkg);
}
#endif

BackgroundLoader& background_loader() {
    // Built on the first call, which is also when the worker starts natively; concurrent first
    // calls build it once. Its destructor joins the worker at exit.
    static BackgroundLoader loader;
    return loader;
}

}  // namespace orv
