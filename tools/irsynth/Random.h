#pragma once

#include <cmath>
#include <cstdint>

namespace irsynth
{
/** A small seeded generator (splitmix64 feeding xoshiro256**) with its own
    uniform and Gaussian draws, so the generated files come out bit-identical
    on every machine and standard library. */
class Random
{
public:
    explicit Random (std::uint64_t seed) noexcept
    {
        for (auto& s : state)
        {
            seed += 0x9e3779b97f4a7c15ull;
            auto z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            s = z ^ (z >> 31);
        }
    }

    std::uint64_t next() noexcept
    {
        const auto result = rotl (state[1] * 5, 7) * 9;
        const auto t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotl (state[3], 45);
        return result;
    }

    /** Uniform in [0, 1). */
    double uniform() noexcept { return (double) (next() >> 11) * 0x1.0p-53; }

    /** Uniform in [low, high). */
    double uniform (double low, double high) noexcept { return low + (high - low) * uniform(); }

    /** Standard normal, Box-Muller. */
    double gaussian() noexcept
    {
        if (haveSpare)
        {
            haveSpare = false;
            return spare;
        }
        double u = 0.0;
        while (u <= 0.0)
            u = uniform();
        const auto v = uniform();
        const auto radius = std::sqrt (-2.0 * std::log (u));
        const auto angle = 6.283185307179586 * v;
        spare = radius * std::sin (angle);
        haveSpare = true;
        return radius * std::cos (angle);
    }

    /** +1 or -1 with equal odds. */
    double sign() noexcept { return (next() >> 63) != 0 ? 1.0 : -1.0; }

private:
    static std::uint64_t rotl (std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

    std::uint64_t state[4]{};
    double spare = 0.0;
    bool haveSpare = false;
};
} // namespace irsynth
