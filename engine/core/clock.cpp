/*
 * Measures time elapsed since an instant captured during static initialisation; the steady clock
 * keeps readings from jumping when the system time is changed.
 */
#include "engine/core/clock.h"

#include <chrono>

namespace orv {

namespace {
const auto g_start = std::chrono::steady_clock::now();
}

uint64_t ticks_msec() {
    auto d = std::chrono::steady_clock::now() - g_start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

double ticks_sec_precise() {
    auto d = std::chrono::steady_clock::now() - g_start;
    return std::chrono::duration<double>(d).count();
}

}  // namespace orv
