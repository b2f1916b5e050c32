// Uniform random draws for game rules. One generator for the main thread;
// seeded from the system unless a seed is set (tests, replays, benchmarks).
#pragma once

#include <cstdint>

namespace kf {

class Random {
public:
    // An integer in [min, max); min when the range is empty.
    static int Range(int min, int max);
    // A float in [min, max].
    static float Range(float min, float max);
    // A float in [0, 1].
    static float Value();
    static void SetSeed(uint64_t seed);
};

}  // namespace kf
