#include "dsp/FractionalDelayLine.h"

#include "dsp/VectorOps.h"

namespace zufx
{
void FractionalDelayLine::prepare (int newNumChannels, int maximumDelayInSamples)
{
    numChannels = juce::jlimit (1, maximumChannels, newNumChannels);
    ringSize = std::max (4, maximumDelayInSamples + 1);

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
}

void FractionalDelayLine::reset() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (rings[ch] != nullptr)
            std::fill (rings[ch].get(), rings[ch].get() + mask + 4, 0.0f);
    writePosition = 0;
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
    return first;
}

KELO_VECTOR_CLONES void FractionalDelayLine::addReads (int channel, unsigned firstPosition, const float* delays, float* sums, int n) const noexcept
{
    Taps taps;
    tapsFor (delays, taps, n);
    for (int i = 0; i < n; ++i)
        sums[i] += read (channel, firstPosition + (unsigned) i, taps[i]);
}
} // namespace zufx
