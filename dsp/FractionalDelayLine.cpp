#include "dsp/FractionalDelayLine.h"

#include "dsp/VectorOps.h"

#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zufx
{
void FractionalDelayLine::prepare (int newNumChannels, int maximumDelayInSamples)
{
    const auto channels = juce::jlimit (1, maximumChannels, newNumChannels);
    const auto size = std::max (4, maximumDelayInSamples + 1);
    if (isPrepared() && channels == numChannels && size == ringSize)
    {
        // Prepared again for the same line (a graph prepares its nodes more than once).
        reset();
        return;
    }
    numChannels = channels;
    ringSize = size;

    // A read reaches ringSize - 1 samples back while up to a block is written ahead of it.
    const auto storage = (unsigned) juce::nextPowerOfTwo (ringSize + maximumBlock);
    mask = storage - 1;
    for (int ch = 0; ch < maximumChannels; ++ch)
    {
        if (ch < numChannels)
            rings[ch].calloc (storage + 3);
        else
            rings[ch].free();
    }
    writePosition = 0;
    clear.markClear();
}

void FractionalDelayLine::reset() noexcept
{
    clearSome (std::numeric_limits<int>::max());
    writePosition = 0;
}

bool FractionalDelayLine::clearSome (int maxSamples) noexcept
{
    float* const channels[maximumChannels] = {rings[0].get(), rings[1].get()};
    return clear.clearSome (channels, numChannels, (int) mask + 4, maxSamples);
}

unsigned FractionalDelayLine::write (const float* const* channels, int numSamples) noexcept
{
    const auto first = writePosition;
    const auto storage = mask + 1;
    const auto start = first & mask;
    const auto firstPart = std::min ((unsigned) numSamples, storage - start);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* ring = rings[ch].get();
        const auto* in = channels[ch];
        std::copy (in, in + firstPart, ring + start);
        std::copy (in + firstPart, in + numSamples, ring);
        // The copy of the head after the end.
        std::copy (ring, ring + 3, ring + storage);
    }
    writePosition = first + (unsigned) numSamples;
    clear.markWritten();
    return first;
}

KELO_VECTOR_CLONES void FractionalDelayLine::addReads (int channel, unsigned firstPosition, const float* delays, float* sums, int n) const noexcept
{
    Taps taps;
    tapsFor (delays, taps, n);
    int i = 0;

#if defined(__SSE2__)
    // Four reads at once: each read's four points are one unaligned load, and a
    // transpose turns four of them into the newest, next, ... points of four
    // samples; then read's arithmetic runs on the four in the same order.
    const auto* ring = rings[channel].get();
    for (; i + 4 <= n; i += 4)
    {
        const int farthest = std::max (std::max (taps.whole[i], taps.whole[i + 1]), std::max (taps.whole[i + 2], taps.whole[i + 3]));
        if (farthest + 3 >= ringSize)
        {
            for (int j = i; j < i + 4; ++j)
                sums[j] += read (channel, firstPosition + (unsigned) j, taps[j]);
            continue;
        }

        auto pointsOf = [&] (int j) noexcept
        { return _mm_loadu_ps (ring + ((firstPosition + (unsigned) j - (unsigned) taps.whole[j] - 3u) & mask)); };
        __m128 value4 = pointsOf (i), value3 = pointsOf (i + 1), value2 = pointsOf (i + 2), value1 = pointsOf (i + 3);
        _MM_TRANSPOSE4_PS (value4, value3, value2, value1);

        const __m128 inner = _mm_add_ps (_mm_add_ps (_mm_mul_ps (value2, _mm_loadu_ps (taps.c2 + i)),
                                                     _mm_mul_ps (value3, _mm_loadu_ps (taps.c3 + i))),
                                         _mm_mul_ps (value4, _mm_loadu_ps (taps.c4 + i)));
        const __m128 value = _mm_add_ps (_mm_mul_ps (value1, _mm_loadu_ps (taps.c1 + i)),
                                         _mm_mul_ps (_mm_loadu_ps (taps.frac + i), inner));
        _mm_storeu_ps (sums + i, _mm_add_ps (_mm_loadu_ps (sums + i), value));
    }
#endif

    for (; i < n; ++i)
        sums[i] += read (channel, firstPosition + (unsigned) i, taps[i]);
}
} // namespace zufx
