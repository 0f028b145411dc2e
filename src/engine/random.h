#pragma once
// One seedable generator for the whole game. Two rules every caller relies on:
// a float range includes both ends; an integer range excludes its maximum.
#include <cstdint>

namespace engine {

class Random {
  public:
    explicit Random(uint64_t seed = 0x5ca7e1u) { Seed(seed); }
    void Seed(uint64_t seed);

    float Range(float min, float max);  // uniform in [min, max]
    int Range(int min, int max);        // uniform in [min, max); min when max <= min
    float Value() { return Range(0.f, 1.f); }

    uint64_t NextU64();

  private:
    uint64_t s_[4];
};

}  // namespace engine
