#pragma once

#include "dsp/ClearAhead.h"

#include <juce_core/juce_core.h>

namespace zufx
{
/** The modulated delay of the chorus and the pitch shifter: the ring of
    juce::dsp::DelayLine with its third-order Lagrange read, laid out for block
    processing. A block is written first and then read at a delay per sample, so
    each read is four neighbouring loads without a wrap check or a division.

    Delays mean what they mean to juce::dsp::DelayLine<float, Lagrange3rd>: they
    are clamped to [0, getMaximumDelayInSamples()], read with its arithmetic, and
    a delay reaching the far end of its ring takes its last points from the
    newest samples as its ring does; so every read gives the same sample. */
class FractionalDelayLine
{
public:
    /** Where a delay reads: the whole samples behind the newest sample of the
        four points, the fraction between them and the four weights. */
    struct Tap
    {
        int whole = 0;
        float frac = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f;
    };

    FractionalDelayLine() = default;

    /** Most samples one write takes. */
    static constexpr int maximumBlock = 256;
    static constexpr int maximumChannels = 2;

    /** The taps of a block of delays, one array per member. */
    struct Taps
    {
        Tap operator[] (int i) const noexcept { return {whole[i], frac[i], c1[i], c2[i], c3[i], c4[i]}; }

        int whole[maximumBlock];
        float frac[maximumBlock], c1[maximumBlock], c2[maximumBlock], c3[maximumBlock], c4[maximumBlock];
    };

    /** Allocates; maximumDelayInSamples is the value juce::dsp::DelayLine's
        setMaximumDelayInSamples takes. Clears the line. */
    void prepare (int numChannels, int maximumDelayInSamples);

    /** Clears the samples; the next write starts afresh. */
    void reset() noexcept;

    /** Part of reset() ahead of it, for a line nobody writes meanwhile: clears
        at most maxSamples more of each ring; true once reset() is light. */
    bool clearSome (int maxSamples) noexcept;

    bool isPrepared() const noexcept { return rings[0] != nullptr; }

    /** The longest delay read; a longer one is clamped to it. */
    int getMaximumDelayInSamples() const noexcept { return ringSize - 1; }

    Tap tapFor (float delayInSamples) const noexcept
    {
        Tap tap;
        makeTap (delayInSamples, tap.whole, tap.frac, tap.c1, tap.c2, tap.c3, tap.c4);
        return tap;
    }

    /** The taps of n (at most maximumBlock) delays at once. */
    void tapsFor (const float* delays, Taps& taps, int n) const noexcept
    {
        // One loop the compiler vectorises.
        for (int i = 0; i < n; ++i)
            makeTap (delays[i], taps.whole[i], taps.frac[i], taps.c1[i], taps.c2[i], taps.c3[i], taps.c4[i]);
    }

    /** Appends numSamples (at most maximumBlock) samples to each prepared
        channel and returns the position of the first; sample i of the block is
        then at that position + i. */
    unsigned write (const float* const* channels, int numSamples) noexcept;

    /** The sample at the tap's delay behind the sample written at position. */
    float read (int channel, unsigned position, const Tap& tap) const noexcept
    {
        const auto* ring = rings[channel].get();
        float value1, value2, value3, value4;
        if (tap.whole + 3 < ringSize)
        {
            // The four points in a row, oldest first; the mirrored head spares a wrap check.
            const auto* points = ring + ((position - (unsigned) tap.whole - 3u) & mask);
            value4 = points[0];
            value3 = points[1];
            value2 = points[2];
            value1 = points[3];
        }
        else
        {
            auto at = [&] (int age) noexcept
            { return ring[(position - (unsigned) (age >= ringSize ? age - ringSize : age)) & mask]; };
            value1 = at (tap.whole);
            value2 = at (tap.whole + 1);
            value3 = at (tap.whole + 2);
            value4 = at (tap.whole + 3);
        }
        return value1 * tap.c1 + tap.frac * (value2 * tap.c2 + value3 * tap.c3 + value4 * tap.c4);
    }

    /** sums[i] += the sample at delays[i] behind the sample written at
        firstPosition + i, for n (at most maximumBlock) samples. */
    void addReads (int channel, unsigned firstPosition, const float* delays, float* sums, int n) const noexcept;

private:
    void makeTap (float delayInSamples, int& whole, float& frac, float& c1, float& c2, float& c3, float& c4) const noexcept
    {
        // juce::dsp::DelayLine::setDelay and Lagrange3rd's split and weights,
        // written without branches so that a loop of them vectorises.
        const auto delay = std::min ((float) (ringSize - 1), std::max (0.0f, delayInSamples));
        const auto floor = (int) delay; // delay is not negative
        // Past one sample, one sample of the whole part moves into the fraction.
        const auto shift = floor >= 1 ? 1 : 0;
        whole = floor - shift;
        frac = (delay - (float) floor) + (float) shift;

        const auto d1 = frac - 1.0f, d2 = frac - 2.0f, d3 = frac - 3.0f;
        c1 = -d1 * d2 * d3 / 6.0f;
        c2 = d2 * d3 * 0.5f;
        c3 = -d1 * d3 * 0.5f;
        c4 = d1 * d2 / 6.0f;
    }

    // The ring of the JUCE line this one stands for: its delays wrap at this size.
    int ringSize = 4;
    // Storage: a power of two holding the ring and a block written ahead of its
    // reads, plus a copy of its first three samples after its end.
    unsigned mask = 0;
    unsigned writePosition = 0;
    // What was written since the rings were last cleared: a graph resets its
    // nodes several times while it is built and prepared.
    ClearAhead clear;
    int numChannels = 0;
    juce::HeapBlock<float> rings[maximumChannels];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FractionalDelayLine)
};
} // namespace zufx
