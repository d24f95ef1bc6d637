// Milliseconds since the process started, from a monotonic clock. Game logic never reads
// it for simulation (time comes in as the frame time); it is for watchdogs and statistics.
#pragma once

#include <cstdint>

namespace orv {

uint64_t ticks_msec();
double ticks_sec_precise();  // seconds with sub-millisecond resolution

}  // namespace orv
