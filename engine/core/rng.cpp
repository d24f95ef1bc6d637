/*
 * Produces a repeatable sequence from a seed and a stream, with every conversion drawing through
 * randi. Rejected draws in bounded also advance the state, so a ranged integer can use up more
 * than one draw.
 */
#include "engine/core/rng.h"

namespace orv {

void Rng::set_seed(uint64_t seed, uint64_t stream) {
    state_ = 0;
    inc_ = (stream << 1u) | 1u;
    randi();
    state_ += seed;
    randi();
}

uint32_t Rng::randi() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // The mask keeps the left shift at 0 when rot is 0; a shift by 32 would be undefined.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

double Rng::randf() {
    return static_cast<double>(randi()) / 4294967295.0;
}

double Rng::randf_range(double lo, double hi) {
    return lo + (hi - lo) * randf();
}

uint32_t Rng::bounded(uint32_t n) {
    if (n <= 1) return 0;
    // Reject the low draws that would make some results more likely than others.
    uint32_t threshold = (0u - n) % n;
    // For n = 6 the threshold is 4: draws 0 to 3 are dropped, leaving 4294967292 values, a
    // multiple of 6.
    for (;;) {
        uint32_t r = randi();
        if (r >= threshold) return r % n;
    }
}

int64_t Rng::randi_range(int64_t lo, int64_t hi) {
    if (hi < lo) {
        int64_t t = lo;
        lo = hi;
        hi = t;
    }
    uint64_t span = static_cast<uint64_t>(hi - lo) + 1u;
    if (span > 0xFFFFFFFFull) return lo + static_cast<int64_t>(randi());
    return lo + static_cast<int64_t>(bounded(static_cast<uint32_t>(span)));
}

}  // namespace orv
