// Deterministic pseudo-random numbers: PCG32 (XSH-RR, 64-bit state) with its own integer to
// real conversions, so every seeded layout comes out the same on every platform and compiler.
// Never use <random> distributions for layouts: their sequences differ between libraries.
#pragma once

#include <cstdint>

namespace orv {

class Rng {
  public:
    static constexpr uint64_t DEFAULT_STREAM = 54;

    explicit Rng(uint64_t seed = 0, uint64_t stream = DEFAULT_STREAM) { set_seed(seed, stream); }
    void set_seed(uint64_t seed, uint64_t stream = DEFAULT_STREAM);

    uint32_t randi();                             // raw unsigned 32-bit draw
    double randf();                               // uniform real in [0, 1], both ends included
    double randf_range(double lo, double hi);     // uniform real in [lo, hi]
    int64_t randi_range(int64_t lo, int64_t hi);  // uniform integer in [lo, hi], unbiased
    uint32_t bounded(uint32_t n);                 // uniform integer in [0, n), n > 0

    uint64_t state() const { return state_; }

  private:
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
};

}  // namespace orv
