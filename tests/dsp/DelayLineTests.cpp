/*
 * Tests a delay line that shifts audio by a whole number of samples, with its time given in
 * milliseconds or samples. Impulses show the exact delay, and sines show the linear cross-fade
 * between the old and new read positions when the time changes during playback. A time set before
 * prepareToPlay applies from the first sample, while one set between blocks starts a fade.
 */
#include "dsp/DelayLine.h"

#include "SignalMeasure.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using zufx::DelayLine;
using namespace signalmeasure;

namespace
{
/** Where a unit impulse at sample 10 comes out, or -1. */
int impulseDelay (DelayLine& line, int length, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    buffer.setSample (1, 10, 1.0f);
    process (line, buffer, blockSize);
    // The first non-zero left sample decides. It must be exactly 1 on both channels, otherwise the
    // result is -2, so a scaled or one-sided impulse cannot pass for a valid delay.
    for (int i = 0; i < length; ++i)
        if (buffer.getSample (0, i) != 0.0f)
            return buffer.getSample (1, i) == 1.0f && buffer.getSample (0, i) == 1.0f ? i - 10 : -2;
    return -1;
}
} // namespace

TEST (DelayLine, DelaysByTheRoundedNumberOfSamples)
{
    struct Case
    {
        float maximum;
        int unit;
        double sampleRate;
        float delay;
        int expected;
    };
    // For example, 2.51 ms at 48 kHz is 120.48 samples and gives 120, and 2.5 ms at 44.1 kHz is
    // 110.25 and gives 110.
    const Case cases[] = {
        {100.0f, DelayLine::milliseconds, 48000.0, 0.0f, 0},
        {100.0f, DelayLine::milliseconds, 48000.0, 2.5f, 120},
        {100.0f, DelayLine::milliseconds, 48000.0, 2.51f, 120},
        {100.0f, DelayLine::milliseconds, 44100.0, 2.5f, 110},
        {100.0f, DelayLine::milliseconds, 96000.0, 2.5f, 240},
        {100.0f, DelayLine::milliseconds, 48000.0, 100.0f, 4800},
        {1000.0f, DelayLine::samples, 48000.0, 7.4f, 7},
        {1000.0f, DelayLine::samples, 48000.0, 1000.0f, 1000},
    };
    for (const auto& c : cases)
    {
        for (int blockSize : {64, 512})
        {
            DelayLine line (c.maximum, c.unit);
            set (line, "delayTime", c.delay);
            line.prepareToPlay (c.sampleRate, blockSize);
            EXPECT_EQ (line.getDelayInSamples(), c.expected);
            EXPECT_EQ (impulseDelay (line, 8192, blockSize), c.expected) << c.delay << " at " << c.sampleRate;
        }
    }

    // A new sample rate keeps the milliseconds.
    DelayLine line (100.0f, DelayLine::milliseconds);
    set (line, "delayTime", 2.5f);
    line.prepareToPlay (48000.0, 256);
    line.prepareToPlay (44100.0, 256);
    EXPECT_EQ (line.getDelayInSamples(), 110);
    // 100 ms at 44.1 kHz is 4410 samples. Beyond one block of 256, the ring must hold at least one
    // and a half times that, or 6615.
    EXPECT_GE (line.getRingSize() - 256, 1.5 * 4410.0);
}

TEST (DelayLine, ParametersAndTexts)
{
    DelayLine ms (100.0f, DelayLine::milliseconds), samples (480.0f, DelayLine::samples);
    auto& time = parameter (ms, "delayTime");
    EXPECT_EQ (time.getName (100), "Delay Time");
    EXPECT_EQ (time.getLabel(), "ms");
    EXPECT_EQ (parameter (samples, "delayTime").getLabel(), "samples");
    EXPECT_FLOAT_EQ (time.getNormalisableRange().end, 100.0f);
    EXPECT_EQ (time.getText (time.convertTo0to1 (2.5f), 100), "2.50");
    auto& fade = parameter (ms, "crossfadeTime");
    EXPECT_EQ (fade.getName (100), "Crossfade Time");
    EXPECT_FLOAT_EQ (fade.convertFrom0to1 (fade.getDefaultValue()), 10.0f);
    EXPECT_EQ (fade.getCurrentValueAsText(), "10.0");
    EXPECT_NEAR (fade.convertFrom0to1 (0.5f), 100.0f, 0.05f);
}

TEST (DelayLine, TimeChangesCrossFadeBetweenTheTwoReadPositions)
{
    const double fs = 48000.0;
    for (float fadeMs : {10.0f, 0.0f})
    {
        DelayLine line (100.0f, DelayLine::milliseconds);
        set (line, "delayTime", 2.5f);
        set (line, "crossfadeTime", fadeMs);
        line.prepareToPlay (fs, 256);

        const int n = 4800, changeAt = 2048;
        juce::AudioBuffer<float> buffer (2, n);
        kelotest::fillSine (buffer, fs, 440.0);
        // The line works in place, so the dry signal is copied first to compute the expected fade
        // from it.
        const auto input = buffer;
        process (line, buffer, 256, 0, changeAt);
        set (line, "delayTime", 5.0f);
        process (line, buffer, 256, changeAt, n - changeAt);

        // A 10 ms fade moves by 1/480 per sample. For a fade of 0, the increment of 2 is clamped
        // to 1 on the first sample, which makes it a hard switch.
        const float increment = fadeMs > 0.0f ? (float) (1.0 / (fadeMs / 1000.0 * fs)) : 2.0f;
        float position = 0.0f;
        for (int i = changeAt; i < n; ++i)
        {
            // The position advances before it is used, so the first sample after the change
            // already holds 1/480 of the new signal. The reads lie 120 and 240 samples back, for
            // 2.5 and 5 ms.
            position = std::min (1.0f, position + increment);
            const auto expected = input.getSample (0, i - 120) * (1.0f - position) + input.getSample (0, i - 240) * position;
            ASSERT_NEAR (buffer.getSample (0, i), expected, 1e-5f) << "fade " << fadeMs << " at " << i;
        }
    }
}

TEST (DelayLine, BlocksLargerThanPreparedAndMonoBlocks)
{
    DelayLine line (100.0f, DelayLine::milliseconds);
    set (line, "delayTime", 50.0f);
    line.prepareToPlay (48000.0, 128);
    // Blocks of 3000 samples exceed both the prepared 128 and the delay of 2400, so the line must
    // play back samples written in the same block.
    EXPECT_EQ (impulseDelay (line, 12000, 3000), 2400);

    juce::AudioBuffer<float> mono (1, 4000);
    mono.clear();
    mono.setSample (0, 0, 1.0f);
    process (line, mono, 4000);
    EXPECT_EQ (mono.getSample (0, 2400), 1.0f);

    DelayLine unprepared (100.0f, DelayLine::milliseconds);
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    // Without prepareToPlay the impulse comes back at its own place and level.
    process (unprepared, buffer, 16);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}

TEST (DelayLine, NoClickWhenTheDelayJumps)
{
    // A full-scale 200 Hz sine steps at most 2π·200/48000 ≈ 0.026 per sample; a
    // 10 ms linear fade between two such signals adds at most 2/480. A switch
    // without the fade would step by up to the signals' difference.
    const double fs = 48000.0, f = 200.0;
    const auto bound = (float) (juce::MathConstants<double>::twoPi * f / fs) + 2.0f / 480.0f + 1e-4f;
    // One period of 200 Hz is 5 ms. From 0 to 100 ms the phase stays the same, whereas from 10 to
    // 11.2 ms it moves by about a quarter of a period, where a hard switch would be plain.
    for (auto [from, to] : {std::pair{0.0f, 100.0f}, std::pair{37.3f, 2.5f}, std::pair{10.0f, 11.2f}})
    {
        DelayLine line (100.0f, DelayLine::milliseconds);
        set (line, "delayTime", from);
        line.prepareToPlay (fs, 512);
        juce::AudioBuffer<float> buffer (2, 19200);
        kelotest::fillSine (buffer, fs, f);
        process (line, buffer, 512, 0, 9600);
        set (line, "delayTime", to);
        process (line, buffer, 512, 9600, 9600);
        EXPECT_LE (largestStep (buffer.getReadPointer (0), 4800, 19200), bound) << from << " -> " << to;
    }
}
