#include "engine/io/resource_cache.h"

#include <chrono>
#include <future>
#include <map>
#include <mutex>

namespace orv {

namespace {
std::mutex g_mutex;
std::map<std::string, std::shared_future<AnyResource>> g_entries;
}  // namespace

AnyResource cache_get_or_load(const std::string& key, const std::function<AnyResource()>& load) {
    std::promise<AnyResource> promise;
    std::shared_future<AnyResource> other;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_entries.find(key);
        if (it != g_entries.end())
            other = it->second;
        else
            g_entries.emplace(key, promise.get_future().share());
    }
    // Already decoded, or being decoded by another thread: wait for that result.
    if (other.valid()) return other.get();
    AnyResource r;
    try {
        r = load();
    } catch (...) {
        // Loaders do not throw; if a library does anyway, the key counts as failed.
        r = nullptr;
    }
    promise.set_value(r);
    return r;
}

bool cache_ready(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_entries.find(key);
    return it != g_entries.end() &&
           it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

size_t cache_size() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_entries.size();
}

void clear_resource_cache() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
}

}  // namespace orv
