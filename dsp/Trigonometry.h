#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Branch-free double-precision sine and cosine for the LFOs and the phaser's
// cutoff: within a few units in the last place of the C library's results for
// |x| below 1e5, so the single-precision values derived from them come out the
// same, yet plain arithmetic that the compiler can vectorise over a block.
namespace zufx
{
/** sin(x) and cos(x) together. */
inline void sinCos (double x, double& sine, double& cosine) noexcept
{
    // x = k * pi/2 + r, |r| <= pi/4; pi/2 in three parts whose first two have
    // 33 significant bits, so k times them is exact for |k| below 2^20.
    constexpr double twoOverPi = 0.6366197723675814;
    constexpr double halfPi1 = 1.5707963267341256;
    constexpr double halfPi2 = 6.077100506303966e-11;
    constexpr double halfPi3 = 2.0222662487959506e-21;
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    const double shifted = x * twoOverPi + roundingShift;
    const double k = shifted - roundingShift;
    const double r = ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
    const double r2 = r * r;

    // Near-minimax polynomials on |r| <= pi/4 (Chebyshev fits): errors below 1e-17.
    const double s = r + r * r2 * (-0.16666666666666666 + r2 * (0.008333333333330948 + r2 * (-0.00019841269836758574 + r2 * (2.7557316102552418e-06 + r2 * (-2.5051131844998664e-08 + r2 * 1.5918129294509297e-10)))));
    const double c = 1.0 + r2 * (-0.5 + r2 * (0.04166666666666664 + r2 * (-0.0013888888888880775 + r2 * (2.480158729369346e-05 + r2 * (-2.755731556634187e-07 + r2 * (2.087588673804263e-09 + r2 * -1.136799865376197e-11))))));

    // The low bits of the shifted value hold k; its quadrant picks and signs the results.
    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    const std::uint64_t swap = 0 - (bits & 1);               // all ones in quadrants 1 and 3
    const std::uint64_t sineSign = (bits & 2) << 62;         // quadrants 2 and 3
    const std::uint64_t cosineSign = ((bits + 1) & 2) << 62; // quadrants 1 and 2

    std::uint64_t sBits, cBits;
    std::memcpy (&sBits, &s, sizeof (sBits));
    std::memcpy (&cBits, &c, sizeof (cBits));
    const std::uint64_t sineBits = ((sBits & ~swap) | (cBits & swap)) ^ sineSign;
    const std::uint64_t cosineBits = ((cBits & ~swap) | (sBits & swap)) ^ cosineSign;
    std::memcpy (&sine, &sineBits, sizeof (sine));
    std::memcpy (&cosine, &cosineBits, sizeof (cosine));
}

inline double sine (double x) noexcept
{
    double s, c;
    sinCos (x, s, c);
    return s;
}

inline double tangent (double x) noexcept
{
    double s, c;
    sinCos (x, s, c);
    return s / c;
}

/** std::fmod (phase + increment, 2 pi), the LFOs' phase step, without the
    division where the sum lies in [0, 4 pi): there the remainder is the sum
    less one turn, which is exact. */
inline double advancePhase (double phase, double increment) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    const double sum = phase + increment;
    if (sum >= 0.0 && sum < twoPi)
        return sum;
    if (sum >= twoPi && sum < 2.0 * twoPi)
        return sum - twoPi;
    return std::fmod (sum, twoPi);
}
} // namespace zufx
