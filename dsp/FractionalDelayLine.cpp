#include "dsp/FractionalDelayLine.h"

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
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* ring = rings[ch].get();
        const auto* in = channels[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto index = (first + (unsigned) i) & mask;
            ring[index] = in[i];
            if (index < 3)
                ring[mask + 1 + index] = in[i];
        }
    }
    writePosition = first + (unsigned) numSamples;
    return first;
}
void FractionalDelayLine::addReads (int channel, unsigned firstPosition, const float* delays, float* sums, int n) const noexcept
{
    // The weights of the whole block first, in one loop the compiler vectorises.
    int whole[maximumBlock];
    float frac[maximumBlock], c1[maximumBlock], c2[maximumBlock], c3[maximumBlock], c4[maximumBlock];
    for (int i = 0; i < n; ++i)
        makeTap (delays[i], whole[i], frac[i], c1[i], c2[i], c3[i], c4[i]);

    for (int i = 0; i < n; ++i)
    {
        const Tap tap{whole[i], frac[i], c1[i], c2[i], c3[i], c4[i]};
        sums[i] += read (channel, firstPosition + (unsigned) i, tap);
    }
}
} // namespace zufx
