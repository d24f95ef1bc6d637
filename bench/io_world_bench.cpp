// Loading the world's assets: decoding on the background loader's worker thread (what the
// boot screen waits for), the same decoding on the calling thread for comparison, and the
// GL upload of everything decoded (textures with their mip chains, vertex and index
// arrays) on the main thread through an offscreen GLES / GL context.
//
// The file list is data/world.json when the resource tree has one; otherwise it is made by
// walking assets/: .glb files as scenes, images as textures read the way the game reads
// them (wall images without mip-maps, normal / roughness / occlusion maps linear).
//
// The upload figure is of plain glTexImage2D / glBufferData calls, not the renderer's own
// upload path, which does not exist yet. Run from the build tree (build/bench/...), with
// SDL_VIDEODRIVER=offscreen for the upload part.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <epoxy/gl.h>
#include <sys/stat.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "engine/app/window.h"
#include "engine/core/format.h"
#include "engine/io/loader.h"
#include "engine/io/paths.h"
#include "engine/io/resource_cache.h"
#include "engine/io/text_file.h"

using namespace orv;

namespace {

// The length test comes first because the sizes are unsigned: with a name shorter than the tail,
// s.size() - tail.size() would wrap to a huge offset.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Depth-first listing of the files under root + rel. rel starts with a slash, and substr(1) drops
// it on the way out, so "/assets/kit/a.glb" is stored as "assets/kit/a.glb". A directory that
// can't be opened adds nothing.
void walk(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    DIR* d = opendir((root + rel).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Every directory lists itself and its parent; following either would make the recursion
        // go round without end.
        if (name == "." || name == "..") continue;
        std::string child = rel + "/" + name;
        if (dir_exists(root + child))
            walk(root, child, out);
        else
            out.push_back(child.substr(1));
    }
    closedir(d);
    // readdir gives names in no fixed order. Each level sorts the whole list so far, so the
    // outermost call leaves it in path order and the package lists its files alike on every run.
    std::sort(out.begin(), out.end());
}

// Joins items that are already JSON text: the caller has put quotes round the paths and braces
// round the texture entries. An empty list gives "[]".
std::string json_list(const std::vector<std::string>& items) {
    std::string s = "[";
    for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
    return s + "]";
}

// The package to load: the tree's own, or one written to /tmp from the files present.
std::string world_package_path() {
    // A static local runs its initialiser once per process, so the tree is walked at most once and
    // the three benchmarks load the same package.
    static std::string path = [] {
        if (resource_exists("data/world.json")) return std::string("data/world.json");
        std::vector<std::string> files, scenes, meshes, textures;
        std::string root = resource_root();
        // Drops the root's last character, since the relative path handed to walk brings its own
        // leading slash.
        root.pop_back();
        walk(root, "/assets", files);
        for (const std::string& f : files) {
            std::string q = "\"" + f + "\"";
            if (ends_with(f, ".glb")) {
                (f.find("/kit/") != std::string::npos ? meshes : scenes).push_back(q);
            } else if (ends_with(f, ".jpg") || ends_with(f, ".png")) {
                // The file name's ending alone decides the colour space. A path ending in
                // "_normal.jpg" gets srgb false, because its bytes are numbers and not colours; a
                // plain "x.jpg" gets srgb true.
                bool data = ends_with(f, "_normal.jpg") || ends_with(f, "_rough.jpg") ||
                            ends_with(f, "_ao.jpg") || ends_with(f, "_ao.png");
                // find must return 0, so only paths that begin with the wall directory lose their
                // mip-maps. A wall colour image thus gets srgb true and mipmaps false.
                bool wall = f.find("assets/tex/wall/") == 0;
                textures.push_back(strprintf("{\"path\": %s, \"srgb\": %s, \"mipmaps\": %s}",
                                             q.c_str(), data ? "false" : "true",
                                             wall ? "false" : "true"));
            }
        }
        std::string text = "{\"package\": \"world (scanned)\", \"scenes\": " + json_list(scenes) +
                           ", \"meshes\": " + json_list(meshes) +
                           ", \"textures\": " + json_list(textures) + "}";
        // The process id in the name keeps two benchmark processes running at once from writing
        // the same file.
        std::string tmp = strprintf("/tmp/orv_bench_world_%d.json", int(getpid()));
        write_text_file_atomic(tmp, text);
        return tmp;
    }();
    return path;
}

// Adds up file sizes on disk, so compressed images count at their compressed size. A file that
// stat can't find adds nothing.
double package_bytes(const ScenePackage& pkg) {
    double total = 0;
    auto add = [&](const std::string& rel) {
        struct stat st;
        if (::stat(resource_path(rel).c_str(), &st) == 0) total += double(st.st_size);
    };
    for (const auto& p : pkg.scenes) add(p);
    for (const auto& p : pkg.meshes) add(p);
    for (const auto& t : pkg.textures) add(t.path);
    return total;
}

// file_MB is in units of 1e6 bytes and measures the files as stored, so it is not comparable with
// upload_MB, which counts decoded pixels and vertex arrays.
void report(benchmark::State& state, const ScenePackage& pkg) {
    state.counters["files"] = double(pkg.scenes.size() + pkg.meshes.size() + pkg.textures.size());
    state.counters["failed"] = double(pkg.failed);
    state.counters["file_MB"] = package_bytes(pkg) / 1e6;
}

// Decoding on the loader's worker, timed from the request to the status "loaded".
void BM_DecodeWorldOnWorker(benchmark::State& state) {
    std::string path = world_package_path();
    std::shared_ptr<ScenePackage> pkg;
    for (auto _ : state) {
        // Without this the second and third iterations could be served from the cache and would
        // not measure decoding.
        clear_resource_cache();
        BackgroundLoader loader;
        loader.request(path, LoadKind::ScenePackage);
        if (loader.wait(path) != LoadStatus::Loaded) {
            state.SkipWithError(("world package did not load: " + loader.error(path)).c_str());
            return;
        }
        pkg = loader.fetch_package(path);
    }
    // The package of the last iteration is the one reported; pkg stays null if the loop never ran.
    if (pkg) report(state, *pkg);
}
// Real time is needed here: the calling thread mostly waits, so its own CPU time would leave out
// the worker's decoding.
BENCHMARK(BM_DecodeWorldOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same decoding, file by file on the calling thread.
void BM_DecodeWorldOnCaller(benchmark::State& state) {
    std::string path = world_package_path();
    std::optional<std::string> text = read_text_file(resource_path(path));
    std::string why;
    // The package text is read and parsed once, ahead of the loop, so only the file decoding is
    // repeated. A missing file and a parse failure both end as a null pkg.
    auto pkg = text ? parse_scene_package(*text, path, &why) : nullptr;
    if (!pkg) {
        state.SkipWithError("world package unreadable");
        return;
    }
    for (auto _ : state) {
        clear_resource_cache();
        for (const auto& p : pkg->scenes) benchmark::DoNotOptimize(load_scene(p));
        for (const auto& p : pkg->meshes) benchmark::DoNotOptimize(load_mesh(p));
        // t.how carries the entry's reading options, so each texture is decoded the way the
        // package asks.
        for (const auto& t : pkg->textures) benchmark::DoNotOptimize(load_texture(t.path, t.how));
    }
    report(state, *pkg);
}
BENCHMARK(BM_DecodeWorldOnCaller)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Sized internal formats for linear data. Any count other than 1, 2 or 3 is treated as four
// channels; the upload loop swaps in the sRGB variants itself.
GLenum texture_format(int channels) {
    switch (channels) {
        case 1:
            return GL_R8;
        case 2:
            return GL_RG8;
        case 3:
            return GL_RGB8;
        default:
            return GL_RGBA8;
    }
}

// Layout of the pixels in memory. Its cases must match texture_format channel for channel, as GL
// rejects or misreads mismatched pairs; the sRGB formats take the same GL_RGB and GL_RGBA layouts.
GLenum pixel_format(int channels) {
    switch (channels) {
        case 1:
            return GL_RED;
        case 2:
            return GL_RG;
        case 3:
            return GL_RGB;
        default:
            return GL_RGBA;
    }
}

// Everything the package decoded, sent to GL once per iteration and then deleted.
void BM_UploadWorldOnMain(benchmark::State& state) {
    // Decoding happens once, before the timed loop, so the loop measures GL work alone.
    std::string path = world_package_path();
    clear_resource_cache();
    BackgroundLoader loader;
    loader.request(path, LoadKind::ScenePackage);
    if (loader.wait(path) != LoadStatus::Loaded) {
        state.SkipWithError("world package did not load");
        return;
    }
    auto pkg = loader.fetch_package(path);
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<std::shared_ptr<Mesh>> meshes;
    // A null result is skipped, since the upload dereferences every pointer it is given.
    for (const auto& [p, t] : pkg->texture_results)
        if (t) textures.push_back(t);
    for (const auto& [p, m] : pkg->mesh_results)
        if (m) meshes.push_back(m);
    // Meshes and textures inside scenes join the same two lists. Nothing removes duplicates, so an
    // object shared by two scenes is sent twice.
    for (const auto& [p, s] : pkg->scene_results) {
        if (!s) continue;
        for (const auto& m : s->meshes) meshes.push_back(m);
        for (const auto& t : s->textures) textures.push_back(t);
    }

    // Must come before SDL starts its video part, which reads the variable then. A driver the user
    // has already chosen is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    {
        // The inner block destroys the window before the SDL video subsystem is shut down below
        // it.
        Window window;
        if (!window.open({.width = 64, .height = 64, .title = "upload bench", .no_vsync = true})) {
            state.SkipWithError("no GL context");
            return;
        }
        // Rows are passed without padding. With GL's default alignment of 4, a 2-pixel RGB row of
        // 6 bytes would be read as 8, skewing small mip levels and reading past their end.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        double bytes = 0;
        for (auto _ : state) {
            // Reset each time, so upload_MB is the amount of one iteration and not the sum of
            // five.
            bytes = 0;
            std::vector<GLuint> tex_ids(textures.size()), buffers;
            glGenTextures(GLsizei(tex_ids.size()), tex_ids.data());
            for (size_t i = 0; i < textures.size(); ++i) {
                const Texture& t = *textures[i];
                glBindTexture(GL_TEXTURE_2D, tex_ids[i]);
                GLenum internal = texture_format(t.channels());
                // Only three- and four-channel textures have an sRGB format here; one or two
                // channels stay linear even when flagged sRGB.
                if (t.is_srgb() && t.channels() >= 3)
                    internal = t.channels() == 3 ? GL_SRGB8 : GL_SRGB8_ALPHA8;
                // The mip levels were made on the CPU while decoding, so each is sent as it is and
                // GL generates none.
                for (size_t l = 0; l < t.level_count(); ++l) {
                    const TextureLevel& lv = t.level(l);
                    glTexImage2D(GL_TEXTURE_2D, GLint(l), GLint(internal), lv.width, lv.height, 0,
                                 pixel_format(t.channels()), GL_UNSIGNED_BYTE, lv.pixels.data());
                    bytes += double(lv.pixels.size());
                }
            }
            for (const auto& m : meshes)
                for (const Surface& s : m->surfaces()) {
                    GLuint b[5];
                    glGenBuffers(5, b);
                    auto put = [&](GLuint id, GLenum target, const void* data, size_t n) {
                        // An absent array, such as missing tangents, gets no storage. Its buffer
                        // name still exists and is deleted with the rest.
                        if (!n) return;
                        glBindBuffer(target, id);
                        glBufferData(target, GLsizeiptr(n), data, GL_STATIC_DRAW);
                        bytes += double(n);
                    };
                    put(b[0], GL_ARRAY_BUFFER, s.positions.data(),
                        s.positions.size() * sizeof(Vec3));
                    put(b[1], GL_ARRAY_BUFFER, s.normals.data(), s.normals.size() * sizeof(Vec3));
                    put(b[2], GL_ARRAY_BUFFER, s.uvs.data(), s.uvs.size() * sizeof(Vec2));
                    put(b[3], GL_ARRAY_BUFFER, s.tangents.data(), s.tangents.size() * sizeof(Vec4));
                    // The size is taken as four bytes per index, so it holds only while indices
                    // are 32 bits wide.
                    put(b[4], GL_ELEMENT_ARRAY_BUFFER, s.indices.data(), s.indices.size() * 4);
                    buffers.insert(buffers.end(), b, b + 5);
                }
            // GL calls may return before the work is done; waiting here puts the transfers
            // themselves inside the measured time.
            glFinish();
            state.PauseTiming();
            glDeleteTextures(GLsizei(tex_ids.size()), tex_ids.data());
            glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
            // Finishes the deletions while the clock is stopped, so they don't run into the next
            // iteration's uploads.
            glFinish();
            state.ResumeTiming();
        }
        state.counters["textures"] = double(textures.size());
        state.counters["meshes"] = double(meshes.size());
        state.counters["upload_MB"] = bytes / 1e6;
        // GL keeps an error flag until it is read, so one check after the loop covers every
        // iteration.
        if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL reported an error");
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_UploadWorldOnMain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
