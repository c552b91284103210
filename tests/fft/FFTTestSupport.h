#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <vector>

// Independent references for the transform tests: a double-precision DFT and
// the packed spectrum layout read and written bin by bin.
namespace fftest
{
using Complex = std::complex<double>;

inline std::vector<Complex> referenceDFT (const float* x, int n)
{
    std::vector<Complex> out ((size_t) n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        Complex sum;
        for (int t = 0; t < n; ++t)
            sum += (double) x[t] * std::polar (1.0, -juce::MathConstants<double>::twoPi * (double) k * t / n);
        out[(size_t) k] = sum;
    }
    return out;
}

/** Bin k of a packed spectrum of n points. */
inline Complex packedBin (const float* p, int n, int k)
{
    if (k == 0)
        return {p[0], 0.0};
    if (k == n / 2)
        return {p[4], 0.0};
    const int g = 8 * (k / 4), i = k % 4;
    return {p[g + i], p[g + 4 + i]};
}

inline void setPackedBin (float* p, int n, int k, Complex v)
{
    if (k == 0)
        p[0] = (float) v.real();
    else if (k == n / 2)
        p[4] = (float) v.real();
    else
    {
        const int g = 8 * (k / 4), i = k % 4;
        p[g + i] = (float) v.real();
        p[g + 4 + i] = (float) v.imag();
    }
}
} // namespace fftest
