/*
 * Writes each line under one mutex shared by both output streams, held from prefix to flush, so
 * lines logged from different threads do not mix.
 */
#include "engine/core/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace orv {

namespace {
std::mutex g_log_mutex;
// Atomic because warnings are counted and read outside the line mutex.
std::atomic<int> g_warnings{0};

void write_line(FILE* f, const std::string& prefix, const std::string& line) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::fwrite(prefix.data(), 1, prefix.size(), f);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}
}  // namespace

void log_out(const std::string& line) {
    write_line(stdout, "", line);
}
void log_err(const std::string& line) {
    write_line(stderr, "", line);
}

void log_warning(const std::string& msg) {
    g_warnings.fetch_add(1);
    write_line(stderr, "WARNING: ", msg);
}

int warning_count() {
    return g_warnings.load();
}

}  // namespace orv
