#pragma once

#include <cstdint>

// SplitMix64: the same sequence on every platform and library, unlike the
// standard distributions, so the demo data is identical on every machine.
class DeterministicRandom {
public:
    explicit DeterministicRandom(std::uint64_t seed)
        : m_state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int between(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // True with the given percentage.
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    std::uint64_t m_state;
};
