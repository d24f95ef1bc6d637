#include "engine/io/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orv {

namespace {
WriteHook g_write_hook;

long raw_write(int fd, const char* p, size_t n) {
    if (g_write_hook) return g_write_hook(fd, p, n);
    return static_cast<long>(::write(fd, p, n));
}
std::string temp_prefix(const std::string& path) {
    return path + ".tmp";
}

}  // namespace

int remove_stale_temporaries(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string prefix = temp_prefix(slash == std::string::npos ? path : path.substr(slash + 1));
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    long self = static_cast<long>(::getpid());
    while (struct dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        const char* digits = name + prefix.size();
        if (*digits < '0' || *digits > '9') continue;
        char* end = nullptr;
        long pid = std::strtol(digits, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        // A writer that is still running owns its temporary; only the dead leave them.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::string full = (slash == std::string::npos ? std::string() : dir) + name;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

WriteHook set_write_hook(WriteHook hook) {
    WriteHook old = std::move(g_write_hook);
    g_write_hook = std::move(hook);
    return old;
}

std::optional<std::string> read_text_file(const std::string& path, size_t max_bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string out;
    char buf[65536];
    size_t n;
    bool bad = false;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > max_bytes) {
            bad = true;
            break;
        }
        out.append(buf, n);
    }
    bad = bad || std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return std::nullopt;
    return out;
}

int write_file_atomic(const std::string& path, const std::string& data) {
    // The temporary name carries the process id so two processes writing the same file do
    // not write into one temporary; rename keeps whichever finished last, whole. A process
    // killed half-way leaves its temporary behind, so those of dead writers go first.
    remove_stale_temporaries(path);
    std::string tmp = temp_prefix(path) + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return errno ? errno : EIO;
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        errno = 0;
        long w = raw_write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            int err = (w < 0 && errno) ? errno : ENOSPC;
            ::close(fd);
            ::unlink(tmp.c_str());
            return err;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0) {
        int err = errno ? errno : EIO;
        ::close(fd);
        ::unlink(tmp.c_str());
        return err;
    }
    if (::close(fd) != 0) {
        int err = errno ? errno : EIO;
        ::unlink(tmp.c_str());
        return err;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno ? errno : EIO;
        ::unlink(tmp.c_str());
        return err;
    }
    // Make the rename itself durable; a failure here does not undo the replacement.
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
#ifdef __EMSCRIPTEN__
    // In the page the per-user folder lives in memory over IndexedDB (web/pre.js): the
    // replaced file is kept across reloads only once it is stored there too.
    EM_ASM({ Module.orvKeepFile(UTF8ToString($0)); }, path.c_str());
#endif
    return 0;
}

bool write_text_file_atomic(const std::string& path, const std::string& text) {
    return write_file_atomic(path, text) == 0;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dir_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace orv
