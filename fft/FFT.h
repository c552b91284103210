#pragma once

#include "fft/AlignedBuffer.h"

#include <cstddef>

namespace zuconv
{
/** Below this magnitude (2^-23) a value counts as silence; a NaN counts as silence too. */
constexpr float silenceThreshold = 1.0f / 8388608.0f;

/** Our packed spectrum of a real transform of n = 2^order points: n floats in
    groups of eight, each holding the real parts of four consecutive bins and
    then their imaginary parts (bin k: real at 8(k/4) + k%4, imaginary four
    places later). Bin 0 is real and so is bin n/2: the DC term sits at
    index 0 and the Nyquist term in the unused imaginary slot, index 4. The
    grouping lets the multiply-accumulate run four bins per vector. */

/** Forward real transform of the first 2^order floats of input into the first
    2^order floats of output (packed layout, unscaled). input may be output.
    work is grown as needed and belongs to the caller. An input whose values
    are all below silenceThreshold is not transformed: output gets zeros and
    the result is false. Orders outside 5 to 16 are not supported and also
    give zeros (as far as output holds them). */
bool forwardFFT (AlignedBuffer& work, int order, const AlignedBuffer& input, AlignedBuffer& output) noexcept;

/** Backward transform from the packed layout to 2^order real samples,
    unscaled (the result is 2^order times the original signal); the same
    silence test and arguments as forwardFFT. */
bool inverseFFT (AlignedBuffer& work, int order, const AlignedBuffer& input, AlignedBuffer& output) noexcept;

/** Brings a packed spectrum into frequency order, for displays:
    output[0] = DC, output[1] = Nyquist, then real and imaginary parts of bins
    1 to n/2 - 1 in turn (output[2k], output[2k + 1]). input may be output;
    work is grown as needed. */
void reorderSpectrum (AlignedBuffer& work, int order, const AlignedBuffer& input, AlignedBuffer& output) noexcept;

/** True when all n values are below silenceThreshold in magnitude (NaN included). */
bool isSilent (const float* data, size_t n) noexcept;

/** acc += gain * a * b, bin by bin, over n floats of packed spectra (n a
    multiple of 8); DC and Nyquist multiply as reals. */
void multiplyAccumulate (const float* a, const float* b, float* acc, size_t n, float gain = 1.0f) noexcept;

/** out = a * b, bin by bin, over n floats of packed spectra (n a multiple of
    8): what multiplyAccumulate adds, stored, for a first contribution. */
void multiply (const float* a, const float* b, float* out, size_t n) noexcept;
} // namespace zuconv
