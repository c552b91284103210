#include "fft/FFT.h"

#include "dsp/VectorOps.h"
#include "fft/FFTEngine_pffft_Setups.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuconv
{
namespace
{
// FFTW keeps bins 0..n/2 as interleaved complex numbers: n + 2 floats.
size_t workFloats (size_t n) noexcept
{
    return n + 2;
}

bool orderUsable (int order, const AlignedBuffer& input, const AlignedBuffer& output) noexcept
{
    if (order < FFTEngine_pffft_Setups::minOrder || order > FFTEngine_pffft_Setups::maxOrder)
        return false;
    const auto n = (size_t) 1 << order;
    return input.capacity() >= n && output.capacity() >= n;
}

void clearOutput (int order, AlignedBuffer& output) noexcept
{
    const auto n = order >= 0 && order < 31 ? (size_t) 1 << order : output.capacity();
    output.clear (n);
}

// FFTW's interleaved half spectrum -> packed groups of four bins.
void pack (const float* __restrict c, float* __restrict out, size_t n) noexcept
{
    for (size_t g = 0; g < n; g += 8)
    {
        const float* src = c + g;
        float* dst = out + g;
        for (size_t i = 0; i < 4; ++i)
        {
            dst[i] = src[2 * i];
            dst[4 + i] = src[2 * i + 1];
        }
    }
    out[4] = c[n]; // Nyquist, real
}

void unpack (const float* __restrict in, float* __restrict c, size_t n) noexcept
{
    for (size_t g = 0; g < n; g += 8)
    {
        const float* src = in + g;
        float* dst = c + g;
        for (size_t i = 0; i < 4; ++i)
        {
            dst[2 * i] = src[i];
            dst[2 * i + 1] = src[4 + i];
        }
    }
    c[1] = 0.0f;
    c[n] = in[4];
    c[n + 1] = 0.0f;
}

enum class Direction
{
    forward,
    inverse
};

// Both directions: the same checks and silence test, then FFTW's real
// transform between the caller's buffers and the work buffer, whose complex
// half spectrum is converted from or to our packed layout.
bool transform (Direction direction, AlignedBuffer& work, int order, const AlignedBuffer& input, AlignedBuffer& output) noexcept
{
    if (!orderUsable (order, input, output))
    {
        jassertfalse;
        clearOutput (order, output);
        return false;
    }

    const auto n = (size_t) 1 << order;
    work.grow (workFloats (n));

    if (isSilent (input.data(), n) || work.data() == nullptr)
    {
        output.clear (n);
        return false;
    }

    const auto* setup = FFTEngine_pffft_Setups::getInstance()->getSetup (order);
    auto* complex = reinterpret_cast<fftwf_complex*> (work.data());

    if (direction == Direction::forward)
    {
        fftwf_execute_dft_r2c (setup->forward, input.data(), complex);
        pack (work.data(), output.data(), n);
    }
    else
    {
        // c2r overwrites its input, so it always runs from the work buffer.
        unpack (input.data(), work.data(), n);
        fftwf_execute_dft_c2r (setup->inverse, complex, output.data());
    }

    return true;
}
} // namespace

bool isSilent (const float* data, size_t n) noexcept
{
    size_t i = 0;

    // Blocks of 16 without early exit vectorise; a loud value ends the scan at its block.
    for (; i + 16 <= n; i += 16)
    {
        bool loud = false;
        for (size_t j = 0; j < 16; ++j)
            loud |= std::abs (data[i + j]) >= silenceThreshold;
        if (loud)
            return false;
    }

    for (; i < n; ++i)
        if (std::abs (data[i]) >= silenceThreshold)
            return false;

    return true;
}

bool forwardFFT (AlignedBuffer& work, int order, const AlignedBuffer& input, AlignedBuffer& output) noexcept
{
    return transform (Direction::forward, work, order, input, output);
}

bool inverseFFT (AlignedBuffer& work, int order, const AlignedBuffer& input, AlignedBuffer& output) noexcept
{
    return transform (Direction::inverse, work, order, input, output);
}

void reorderSpectrum (AlignedBuffer& work, int order, const AlignedBuffer& input, AlignedBuffer& output) noexcept
{
    if (!orderUsable (order, input, output))
    {
        jassertfalse;
        clearOutput (order, output);
        return;
    }

    const auto n = (size_t) 1 << order;
    work.grow (workFloats (n));
    if (work.data() == nullptr)
    {
        output.clear (n);
        return;
    }

    unpack (input.data(), work.data(), n);
    auto* c = work.data();
    auto* out = output.data();
    out[0] = c[0];
    out[1] = c[n];
    std::memcpy (out + 2, c + 2, (n - 2) * sizeof (float));
}

namespace
{
// acc (+)= gain * a * b over packed spectra: added, or (for a first
// contribution) stored.
template <bool add>
#if defined(__GNUC__) || defined(__clang__)
__attribute__ ((always_inline))
#endif
inline void
spectralProduct (const float* __restrict a, const float* __restrict b, float* __restrict acc,
                 size_t n, float gain) noexcept
{
    // DC and Nyquist are real; the loops below would mix them.
    const float dc = (add ? acc[0] : 0.0f) + gain * a[0] * b[0];
    const float nyquist = (add ? acc[4] : 0.0f) + gain * a[4] * b[4];

    // Groups of eight floats: four real parts, then their four imaginary parts.
    auto group = [&] (size_t g, auto scaled)
    {
        const float* ar = a + g;
        const float* ai = a + g + 4;
        const float* br = b + g;
        const float* bi = b + g + 4;
        float* cr = acc + g;
        float* ci = acc + g + 4;

        for (size_t i = 0; i < 4; ++i)
        {
            const float re = ar[i] * br[i] - ai[i] * bi[i];
            const float im = ar[i] * bi[i] + ai[i] * br[i];
            if (add)
            {
                cr[i] += scaled (re);
                ci[i] += scaled (im);
            }
            else
            {
                cr[i] = scaled (re);
                ci[i] = scaled (im);
            }
        }
    };

    // Two groups per step, then the odd one out.
    const size_t pairs = n / 16 * 16;
    auto run = [&] (auto scaled)
    {
        for (size_t g = 0; g < pairs; g += 16)
        {
            group (g, scaled);
            group (g + 8, scaled);
        }
        if (pairs < n)
            group (pairs, scaled);
    };

    if (gain == 1.0f)
        run ([] (float v)
             { return v; });
    else
        run ([gain] (float v)
             { return gain * v; });

    acc[0] = dc;
    acc[4] = nyquist;
}
} // namespace

// The spectral multiply-accumulate is most of the workers' time: it also
// exists in an AVX2 build, which does two groups of four bins per step.
KELO_VECTOR_CLONES
void multiplyAccumulate (const float* __restrict a, const float* __restrict b, float* __restrict acc,
                         size_t n, float gain) noexcept
{
    if (n >= 8)
        spectralProduct<true> (a, b, acc, n, gain);
}

KELO_VECTOR_CLONES
void multiply (const float* __restrict a, const float* __restrict b, float* __restrict out, size_t n) noexcept
{
    if (n >= 8)
        spectralProduct<false> (a, b, out, n, 1.0f);
}
} // namespace zuconv
