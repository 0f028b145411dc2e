/*
 * One seed is expanded into four state words, which every draw then advances, so the same seed and
 * the same calls repeat the same sequence. A float range uses one draw even when its ends are
 * equal; an empty integer range uses none.
 */
#include "engine/random.h"

namespace engine {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
}  // namespace

void Random::Seed(uint64_t seed) {
    // SplitMix advances the local seed, so the four words differ and cannot all be zero, a state
    // the generator would never leave.
    for (auto& s : s_) s = SplitMix(seed);
}

uint64_t Random::NextU64() {  // xoshiro256**
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

float Random::Range(float min, float max) {
    // 24 random bits over 2^24 - 1 steps: both 0 and 1 are reachable.
    constexpr uint32_t kSteps = (1u << 24) - 1;
    uint32_t k = static_cast<uint32_t>(NextU64() >> 40);
    float u = static_cast<float>(static_cast<double>(k) / kSteps);
    float v = min + (max - min) * u;
    // Guard the ends against rounding so the range stays closed and never escapes.
    if (min <= max) {
        if (v < min) v = min;
        if (v > max) v = max;
    }
    return v;
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    uint64_t r = NextU64() >> 32;
    // Scales 32 random bits onto the span: for Range(2, 5), r = 2^31 gives 2 + 1 = 3. As r stays
    // below 2^32, max is never reached.
    return static_cast<int>(min + static_cast<int64_t>((r * span) >> 32));
}

}  // namespace engine
