/*
 * Compares a block-based fractional delay line with JUCE's sample-by-sample Lagrange line, then
 * checks its limits and its clearing. A block is written first and write returns the position of
 * its first sample; reads then name a position and a tap made by tapFor from a delay in samples.
 * Reads for early samples therefore happen when later ones are already in the ring, and must still
 * find their full history.
 */
#include "dsp/FractionalDelayLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <juce_dsp/juce_dsp.h>
#include <vector>

using zufx::FractionalDelayLine;

// The line stands in for juce::dsp::DelayLine<float, Lagrange3rd> pushed and
// popped once per sample: every read must give the same sample, to the bit.
TEST (FractionalDelayLine, ReadsWhatJucesLagrangeLineReads)
{
    // blockSize is the number of samples per write and must not exceed maximumBlock, which sizes
    // the buffers below.
    struct Case
    {
        const char* what;
        int maximumDelay;
        int blockSize;
        float lowest, highest; // delays swept through, in samples
    };
    // With a block of 256 and a maximum delay of 50, a single write is longer than the whole delay
    // range. The last case asks for up to 3 samples, which is then capped at the maximum the
    // reference reports.
    const Case cases[] = {
        {"modulated chorus delays", 5768, 256, 1400.0f, 1500.0f},
        {"below two samples", 100, 7, 0.0f, 2.5f},
        {"up to the far end of the ring", 300, 64, 290.0f, 300.0f},
        {"longer than a block", 50, 256, 0.0f, 50.0f},
        {"the shortest ring", 1, 3, 0.0f, 3.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference;
        reference.prepare ({48000.0, (juce::uint32) c.blockSize, 2});
        reference.setMaximumDelayInSamples (c.maximumDelay);

        FractionalDelayLine line;
        line.prepare (2, c.maximumDelay);
        ASSERT_EQ (line.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());

        // A fixed seed makes a failure repeat at the same sample.
        juce::Random random (5);
        // Runs past the maximum delay at least three times over, so old positions are reused even
        // for the longest line.
        const int length = 3 * c.maximumDelay + 2000;
        const auto upper = std::min (c.highest, (float) reference.getMaximumDelayInSamples());
        std::vector<float> delays ((size_t) FractionalDelayLine::maximumBlock);
        float input[2][FractionalDelayLine::maximumBlock];
        for (int start = 0; start < length; start += c.blockSize)
        {
            const int n = std::min (c.blockSize, length - start);
            for (int i = 0; i < n; ++i)
            {
                delays[(size_t) i] = c.lowest + (upper - c.lowest) * random.nextFloat();
                input[0][i] = random.nextFloat() - 0.5f;
                input[1][i] = random.nextFloat() - 0.5f;
            }
            // Whole delays and the far end too.
            if (start % 3 == 0)
                delays[0] = std::floor (delays[0]);
            if (start % 5 == 0)
                delays[(size_t) n - 1] = upper;

            const float* const channels[] = {input[0], input[1]};
            const auto first = line.write (channels, n);
            // addReads adds to what is already there, so the sums start at zero and the expected
            // value below is 0.0f plus the read.
            float sums[FractionalDelayLine::maximumBlock] = {};
            line.addReads (1, first, delays.data(), sums, n);

            for (int i = 0; i < n; ++i)
            {
                float expected[2];
                for (int ch = 0; ch < 2; ++ch)
                {
                    // Each push is paired with one pop that advances the read position, which
                    // keeps the delay relative to the newest sample.
                    reference.pushSample (ch, input[ch][i]);
                    expected[ch] = reference.popSample (ch, delays[(size_t) i], true);
                }
                // Channel 0 goes through the single read and channel 1 through addReads, so both
                // ways of reading are held to the reference.
                ASSERT_EQ (line.read (0, first + (unsigned) i, line.tapFor (delays[(size_t) i])), expected[0]) << "sample " << start + i;
                ASSERT_EQ (sums[i], 0.0f + expected[1]) << "sample " << start + i;
            }
        }
    }
}

TEST (FractionalDelayLine, ClampsDelaysToTheRingAndClearsOnReset)
{
    FractionalDelayLine line;
    line.prepare (1, 40);
    float ramp[64];
    // Each sample holds its own index, so a read shows directly where it landed: a delay of 10
    // from sample 63 gives 53.
    for (int i = 0; i < 64; ++i)
        ramp[i] = (float) i;
    const float* const channels[] = {ramp};
    const auto first = line.write (channels, 64);

    // A negative delay reads at 0, a longer one at the longest.
    const auto last = first + 63;
    EXPECT_EQ (line.read (0, last, line.tapFor (-3.0f)), 63.0f);
    EXPECT_EQ (line.read (0, last, line.tapFor (0.0f)), 63.0f);
    EXPECT_EQ (line.read (0, last, line.tapFor (1000.0f)), line.read (0, last, line.tapFor (40.0f)));
    EXPECT_EQ (line.read (0, last, line.tapFor (10.0f)), 53.0f);

    // Reset, or prepared again at the same size (which keeps the rings), the
    // line holds silence however often that happens between writes.
    const float silence[1] = {0.0f};
    const float* const quiet[] = {silence};
    for (const auto& clear : std::vector<std::function<void()>>{[&]
                                                                { line.reset(); },
                                                                [&]
                                                                { line.prepare (1, 40); },
                                                                [&]
                                                                { line.reset(); line.reset(); }})
    {
        // Fills the line with non-zero samples first, so anything a clear leaves behind would show
        // up in the reads.
        line.write (channels, 64);
        clear();
        // Only one silent sample is written after the clear, so every longer delay reaches back
        // into what was cleared, up to the full 40 samples.
        const auto next = line.write (quiet, 1);
        for (const float delay : {0.0f, 1.5f, 10.0f, 39.0f, 40.0f})
            EXPECT_EQ (line.read (0, next, line.tapFor (delay)), 0.0f) << delay;
        // Clears again after a write of just one sample, so the next round starts from a line that
        // was cleared twice with little in between.
        clear();
    }
}
