#pragma once

#include <complex>
#include <vector>

namespace irsynth
{
/** In-place radix-2 complex FFT in double precision. Written out here rather
    than taken from a library so that the synthesised files do not depend on
    which vector code paths a library picks on the build machine. */
class Fft
{
public:
    /** size must be a power of two. */
    explicit Fft (int size);

    int getSize() const noexcept { return size; }

    /** x[n] = sum_k X[k] e^{+2 pi i k n / N}, unscaled. */
    void inverse (std::vector<std::complex<double>>& data) const;

private:
    int size;
    std::vector<int> bitReversed;
    std::vector<std::complex<double>> twiddles;
};
} // namespace irsynth
