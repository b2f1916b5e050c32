/*
 * Draws uniform numbers from one shared generator, created and seeded at its first use.
 */
#include "engine/random.h"

#include <cstdlib>
#include <random>

namespace kf {

namespace {
std::mt19937_64& Gen() {
    static std::mt19937_64 gen = [] {
        if (const char* s = std::getenv("KEYFALL_SEED"); s && *s) return std::mt19937_64(std::strtoull(s, nullptr, 10));
        std::random_device rd;
        return std::mt19937_64((uint64_t(rd()) << 32) ^ rd());
    }();
    return gen;
}
}  // namespace

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // This distribution includes both ends, so Range(0, 3) asks for 0 to 2.
    return std::uniform_int_distribution<int>(min, max - 1)(Gen());
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    // This one leaves out its upper end, hence the bound just above max.
    return std::uniform_real_distribution<float>(min, std::nextafter(max, max + 1.f))(Gen());
}

float Random::Value() { return Range(0.f, 1.f); }

void Random::SetSeed(uint64_t seed) { Gen().seed(seed); }

}  // namespace kf
