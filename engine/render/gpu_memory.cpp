/*
 * Keeps a running total beside a map of bytes per object, both changed under one mutex, so reading
 * the figure never walks the map.
 */
#include "engine/render/gpu_memory.h"

#include <map>
#include <mutex>
#include <utility>

namespace orv {

namespace {
struct Ledger {
    std::mutex lock;
    std::map<std::pair<int, unsigned>, int64_t> held;
    int64_t total = 0;
};
Ledger& ledger() {
    static Ledger l;
    return l;
}
}  // namespace

void gpu_memory_set(GpuObject kind, unsigned id, int64_t bytes) {
    if (id == 0) return;
    Ledger& l = ledger();
    std::lock_guard<std::mutex> g(l.lock);
    int64_t& slot = l.held[{int(kind), id}];
    // A new key's slot starts at zero, so the difference suits first and repeated calls: 100 then
    // 60 adds 100, then -40.
    l.total += bytes - slot;
    slot = bytes;
}

void gpu_memory_forget(GpuObject kind, unsigned id) {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.held.find({int(kind), id});
    if (it == l.held.end()) return;
    l.total -= it->second;
    l.held.erase(it);
}

int64_t gpu_memory_bytes() {
    Ledger& l = ledger();
    std::lock_guard<std::mutex> g(l.lock);
    return l.total;
}

}  // namespace orv
