#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// Branch-free double-precision base-2 logarithm and power for the gain curves:
// errors near 1e-12, far below a float's step, so a float result
// rounded from them is the one std::pow gives to within its last bit; yet plain
// arithmetic that the compiler can vectorise over a block, unlike a call to the
// C library.
namespace zufx
{
/** log2(x) for a finite x > 0; 0 gives -1023 and infinity 1024. */
inline double log2Of (double x) noexcept
{
    constexpr double twoTo52 = 4503599627370496.0;
    constexpr std::uint64_t mantissaBits = (std::uint64_t (1) << 52) - 1;
    constexpr std::uint64_t exponentOfOne = std::uint64_t (1023) << 52;
    constexpr std::uint64_t exponentOfTwoTo52 = std::uint64_t (1075) << 52;
    constexpr std::uint64_t mantissaOfRootTwo = 0x6a09e667f3bcdull; // sqrt(2) = 1.6a09e667f3bcd * 2^0

    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const std::uint64_t mantissa = bits & mantissaBits;
    // Mantissas from sqrt(2) up count as halves of the next power, so that m
    // lies in [sqrt(1/2), sqrt(2)) and the series below converges fast.
    const std::uint64_t up = mantissa >= mantissaOfRootTwo ? 1 : 0;
    const std::uint64_t mBits = mantissa | (exponentOfOne - (up << 52));
    double m;
    std::memcpy (&m, &mBits, sizeof (m));

    // The biased exponent as a double, through the low bits of 2^52.
    const std::uint64_t eBits = exponentOfTwoTo52 | ((bits >> 52) + up);
    double biased;
    std::memcpy (&biased, &eBits, sizeof (biased));
    const double exponent = (biased - twoTo52) - 1023.0;

    // log2 m = s P(s^2), s = (m - 1) / (m + 1), |s| < 0.172, P a near-minimax
    // fit of 2 atanh(s) / (s ln 2): the error is below 3e-12.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double series = 2.885390081789987 + s2 * (0.96179667345154847 + s2 * (0.57708356600486586 + s2 * (0.41167376623771059 + s2 * 0.3407120415619086)));
    return exponent + s * series;
}

/** 2^y; below -1022 gives 0 (which is 0 in single precision too) and above
    1023 gives 2^1023. */
inline double exp2Of (double y) noexcept
{
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const double clamped = std::min (1023.0, std::max (-1100.0, y));
    const double shifted = clamped + roundingShift;
    const double n = shifted - roundingShift;
    const double f = clamped - n; // within [-1/2, 1/2]

    // 2^f to degree 8 (a near-minimax fit): the error is below 1e-12.
    constexpr double c1 = 0.69314718054593345, c2 = 0.24022650695812988, c3 = 0.05550410941205933,
                     c4 = 0.0096181291594025582, c5 = 0.0013333450568000646, c6 = 0.00015403455852453839,
                     c7 = 1.5310079402249297e-5, c8 = 1.3255224878668817e-6;
    const double p = 1.0 + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * (c7 + f * c8)))))));

    // 2^n from the integer in the shifted value's low bits; n = -1100 makes
    // the exponent field wrap, so that case gives a scale of 0.
    std::uint64_t shiftedBits;
    std::memcpy (&shiftedBits, &shifted, sizeof (shiftedBits));
    const std::uint64_t scaleBits = (shiftedBits + 1023u - 0x4338000000000000ull) << 52;
    const std::uint64_t kept = y < -1022.0 ? 0 : ~std::uint64_t (0);
    const std::uint64_t keptScaleBits = scaleBits & kept;
    double scale;
    std::memcpy (&scale, &keptScaleBits, sizeof (scale));
    return p * scale;
}
} // namespace zufx
