/*
 * Works out the absolute folders that resources are read from and per-user files are kept in, and
 * joins relative names onto them. Both folders are resolved on first request and held in globals
 * under one mutex, so later lookups cost a lock and a string copy. The setters replace those
 * globals or clear them, and a cleared one is resolved again at the next lookup. Both are stored
 * with a trailing slash, because the join functions simply append the name.
 */
#include "engine/io/paths.h"

#include <SDL.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/log.h"
#include "engine/io/text_file.h"

namespace orv {

namespace {
// Guards the three values below. It is not recursive, so code holding it must not call
// resource_root(), user_data_dir() or the functions built on them.
std::mutex g_mutex;
std::string g_root;      // resolved root, "" until asked
std::string g_user_dir;  // resolved user dir
// Set before the first attempt, so a failure is remembered and neither retried nor warned about
// again until set_user_data_dir() clears it.
bool g_user_dir_tried = false;

std::string with_slash(std::string p) {
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives "", which ends the upward walk.
std::string parent_of(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    size_t slash = d.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return d.substr(0, slash);
}

std::string resolve_root_locked() {
    std::string found = find_resource_root(executable_dir());
    if (!found.empty()) return with_slash(found);
    return with_slash(absolute_path("."));
}
}  // namespace

// With working directory /home/u, "./data" becomes "/home/u/data"; when the working directory
// cannot be read, the path comes back unchanged.
std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return path;
    std::string cwd = buf;
    if (path.empty() || path == ".") return cwd;
    std::string rel = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
    return with_slash(cwd) + rel;
}

std::string executable_dir() {
    std::vector<char> buf(PATH_MAX + 1);
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), PATH_MAX);
    if (n > 0) return parent_of(std::string(buf.data(), static_cast<size_t>(n)));
    char* base = SDL_GetBasePath();
    if (!base) return "";
    std::string out = base;
    SDL_free(base);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string find_resource_root(const std::string& start) {
    if (start.empty()) return "";
    std::string dir = absolute_path(start);
    while (!dir.empty()) {
        std::string d = with_slash(dir);
        if (dir_exists(d + "assets") || dir_exists(d + "data")) {
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            return dir;
        }
        // parent_of("/") is "/" again, so without this break the walk would never end.
        if (dir == "/") break;
        dir = parent_of(dir);
    }
    return "";
}

std::string resource_root() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_root.empty()) g_root = resolve_root_locked();
    return g_root;
}

void set_resource_root(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_root = dir.empty() ? "" : with_slash(absolute_path(dir));
}

std::string resource_path(const std::string& rel) {
    if (!rel.empty() && rel[0] == '/') return rel;
    return resource_root() + rel;
}

bool resource_exists(const std::string& rel) {
    return file_exists(resource_path(rel));
}

std::string data_home_base(const char* xdg_data_home, const char* home) {
    // The base-directory rules: an empty value counts as unset and a relative one is
    // ignored, so the save never lands in "/orvandel" or under the working directory.
    if (xdg_data_home && xdg_data_home[0] == '/') return xdg_data_home;
    if (home && home[0] == '/') return with_slash(home) + ".local/share";
    return "";
}

namespace {
// mkdir -p for the user dir's parents; an existing folder is fine.
bool make_dirs(const std::string& dir) {
    std::string acc;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips the leading slash: "/a/b" makes "/a", then "/a/b", where
        // find returns npos and the loop ends.
        size_t next = dir.find('/', pos + 1);
        acc = dir.substr(0, next);
        if (!acc.empty() && ::mkdir(acc.c_str(), 0755) != 0 && errno != EEXIST) return false;
        pos = next;
    }
    // mkdir also reports EEXIST when a plain file has that name, so the final path is checked to
    // be a folder.
    return dir_exists(dir);
}
}  // namespace

std::string user_data_dir() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_user_dir.empty() || g_user_dir_tried) return g_user_dir;
    g_user_dir_tried = true;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] != '/') {
        // SDL would take an empty or relative XDG_DATA_HOME as it stands.
        std::string base = data_home_base(xdg, std::getenv("HOME"));
        std::string dir = base.empty() ? "" : with_slash(base) + "orvandel/";
        if (dir.empty() || !make_dirs(dir.substr(0, dir.size() - 1))) {
            log_warning("no per-user data directory: " + (dir.empty()
                                                              ? std::string("HOME is not set")
                                                              : dir + ": " + std::strerror(errno)));
            return "";
        }
        g_user_dir = dir;
        return g_user_dir;
    }
    // SDL_GetPrefPath makes the folder; it needs no SDL_Init.
    char* p = SDL_GetPrefPath("", "orvandel");
    if (!p) {
        log_warning(std::string("no per-user data directory: ") + SDL_GetError());
        return "";
    }
    g_user_dir = with_slash(p);
    SDL_free(p);
    return g_user_dir;
}

void set_user_data_dir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_user_dir_tried = false;
    g_user_dir = dir.empty() ? "" : with_slash(absolute_path(dir));
    if (!g_user_dir.empty()) ::mkdir(g_user_dir.c_str(), 0755);
}

std::string user_path(const std::string& name) {
    std::string d = user_data_dir();
    // Without this check the bare name would be returned and would resolve against the working
    // directory.
    if (d.empty()) return "";
    return d + name;
}

bool user_file_exists(const std::string& name) {
    std::string p = user_path(name);
    return !p.empty() && file_exists(p);
}

}  // namespace orv
