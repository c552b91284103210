/*
 * Builds a bit-reversal table and half a circle of complex roots once per size, then transforms
 * buffers in place: a reorder, followed by butterfly passes of doubling length. The transform only
 * reads the tables, so one object serves many buffers.
 */
#include "Fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace irsynth
{
Fft::Fft (int n)
    : size (n)
{
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two");

    int bits = 0;
    while ((1 << bits) < n)
        ++bits;

    bitReversed.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // Reverses the low bits of i: for n = 8, 3 (011) becomes 6 (110).
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if ((i >> b) & 1)
                r |= 1 << (bits - 1 - b);
        bitReversed[(size_t) i] = r;
    }

    twiddles.resize ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        const auto angle = 2.0 * 3.141592653589793 * k / n;
        twiddles[(size_t) k] = {std::cos (angle), std::sin (angle)};
    }
}

void Fft::inverse (std::vector<std::complex<double>>& data) const
{
    if ((int) data.size() != size)
        throw std::invalid_argument ("FFT data has the wrong size");

    // Swaps each pair once; without the test the second visit would undo the first.
    for (int i = 0; i < size; ++i)
        if (i < bitReversed[(size_t) i])
            std::swap (data[(size_t) i], data[(size_t) bitReversed[(size_t) i]]);

    for (int length = 2; length <= size; length <<= 1)
    {
        const int half = length / 2;
        // The roots are spaced for the full size, so shorter passes stride through them: size 8,
        // length 4 uses entries 0 and 2.
        const int stride = size / length;
        for (int start = 0; start < size; start += length)
        {
            for (int k = 0; k < half; ++k)
            {
                const auto w = twiddles[(size_t) (k * stride)];
                auto& a = data[(size_t) (start + k)];
                auto& b = data[(size_t) (start + k + half)];
                const auto t = w * b;
                b = a - t;
                a = a + t;
            }
        }
    }
}
} // namespace irsynth
