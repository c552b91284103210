/*
 * Runs the chorus on noise, impulses, constants and sines and compares the result with what three
 * delayed copies of the input must give. Parameters set before prepareToPlay or reset hold from
 * the first sample, while those set between blocks glide. With the LFOs stopped the delays are
 * fixed, which allows exact comparison; with them running the tests check bounds and time windows.
 */
#include "dsp/Chorus.h"

#include "EffectTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using zufx::Chorus;
using namespace fxtest;

namespace
{
// The fixed seed makes each run see the same samples, from -1 up to but not including 1.
juce::AudioBuffer<float> noise (int numSamples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return b;
}

// At a rate of 0 the phase stays where it starts, so the voices keep one fixed delay.
void stopLfos (Chorus& chorus)
{
    for (const char* id : {"lfoFreq0", "lfoFreq1", "lfoFreq2"})
        set (chorus, id, 0.0f);
}
} // namespace

TEST (Chorus, HeldVoicesGiveThreeTimesTheDelayedInput)
{
    struct Case
    {
        const char* what;
        float delay, depth, stereoPhase, gain;
        bool lfosRunning;
        int leftDelay, rightDelay; // samples at 48 kHz
    };
    // 30 ms is D = 1440 samples and depth 1 gives W = 48, so D + W/2 is 1464 and D + W is 1488. A
    // stereoPhase of 0 puts the right voices back on 1464.
    const Case cases[] = {
        // At phase 0 every voice sits at D + W/2; 90 degrees puts the right voices at D + W.
        {"defaults, LFOs at 0", 30.0f, 1.0f, 90.0f, 1.0f, false, 1464, 1488},
        {"output gain scales the sum", 30.0f, 1.0f, 0.0f, 0.5f, false, 1464, 1464},
        {"depth 0 holds running voices at D", 30.0f, 0.0f, 45.0f, 1.0f, true, 1440, 1440},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only values that differ from the defaults are set: the skewed ranges
        // do not give every value back exactly through the normalised value.
        Chorus chorus;
        if (c.delay != 30.0f)
            set (chorus, "delay", c.delay);
        if (c.depth != 1.0f)
            set (chorus, "depth", c.depth);
        set (chorus, "stereoPhase", c.stereoPhase);
        if (c.gain != 1.0f)
            set (chorus, "outputGain", c.gain);
        if (!c.lfosRunning)
            stopLfos (chorus);
        chorus.prepareToPlay (sampleRate, blockSize);

        // Read back from the parameter, because the value may not survive the normalised form
        // exactly and the comparison below allows no tolerance.
        const float gain = floatValue (chorus, "outputGain");
        const auto input = noise (6000, 7);
        auto buffer = input;
        process (chorus, buffer);

        for (int ch = 0; ch < 2; ++ch)
        {
            const int d = ch == 0 ? c.leftDelay : c.rightDelay;
            for (int i = 0; i < 6000; ++i)
            {
                // Until d samples have passed, the delay line still holds the silence it started
                // with.
                const float x = i >= d ? input.getSample (ch, i - d) : 0.0f;
                // Adds up the three voices one by one and applies the gain last. Exact equality
                // works because the delays are whole numbers of samples.
                const float expected = (((0.0f + x) + x) + x) * gain;
                ASSERT_EQ (buffer.getSample (ch, i), expected) << "channel " << ch << " sample " << i;
            }
        }
    }
}

TEST (Chorus, OutputHoldsNoDrySignal)
{
    Chorus chorus; // LFOs running at their defaults
    chorus.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> impulse (2, 4000);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    process (chorus, impulse);

    // Nothing before the shortest sweep delay of 30 ms, the taps around 30.5 ms.
    EXPECT_EQ (impulse.getMagnitude (0, 0, 1430), 0.0f);
    EXPECT_EQ (impulse.getMagnitude (1, 0, 1430), 0.0f);
    // The window runs from sample 1430 to 1509 and so covers the sweep from 1440 to 1488. The line
    // after it takes the rest of the buffer, where no echo may follow.
    EXPECT_GT (impulse.getMagnitude (0, 1430, 80), 0.5f);
    EXPECT_EQ (impulse.getMagnitude (0, 1600, 2400), 0.0f);
}

TEST (Chorus, LongestSweepStaysInsideTheDelayLine)
{
    Chorus chorus;
    set (chorus, "delay", 100.0f);
    set (chorus, "depth", 20.0f);
    for (const char* id : {"lfoFreq0", "lfoFreq1", "lfoFreq2"})
        set (chorus, id, 10.0f);
    chorus.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 44100);
    kelotest::fillSine (buffer, 44100.0, 220.0);
    process (chorus, buffer, 64);
    // Three voices of a sine with peak 1 cannot add up to more than 3. The line below checks that
    // sound still comes out late in the buffer, after about nine turns of the 10 Hz LFOs.
    EXPECT_LE (kelotest::peak (buffer), 3.0f);
    EXPECT_GT (buffer.getMagnitude (0, 40000, 4000), 0.5f);
}

TEST (Chorus, OutputGainGlidesOver10msWithoutClick)
{
    Chorus chorus;
    stopLfos (chorus);
    // 1 ms is 48 samples without any sweep, so the first block soon fills the line and the
    // constant 0.1 comes out as 0.3.
    set (chorus, "delay", 1.0f);
    set (chorus, "depth", 0.0f);
    chorus.prepareToPlay (sampleRate, blockSize);

    auto dc = constant (2, 1000, 0.1f);
    process (chorus, dc); // fill the line: output 0.3

    set (chorus, "outputGain", 2.0f);
    // 240 samples are half of the 480-sample glide, so the gain gets from 1 to 1.5.
    auto ramp = constant (2, 240, 0.1f);
    process (chorus, ramp);
    EXPECT_NEAR (ramp.getSample (0, 239), 0.3f * 1.5f, 1.0e-5f);

    // A second change restarts from the value reached.
    set (chorus, "outputGain", 1.0f);
    // A new glide takes the full 480 samples again, from 1.5 down to 1, and its first sample has
    // already moved by 0.5 / 480.
    auto back = constant (2, 480, 0.1f);
    process (chorus, back);
    EXPECT_NEAR (back.getSample (0, 0), 0.3f * (1.5f - 0.5f / 480.0f), 1.0e-5f);
    EXPECT_NEAR (back.getSample (0, 479), 0.3f, 1.0e-6f);

    // Full-scale sine, gain jumping from -12 to +12 dB.
    set (chorus, "outputGain", 0.25f);
    // Puts the gain on 0.25 at once, without a glide, and empties the line; the warm-up then
    // refills it so that only the gain changes in the measured block.
    chorus.reset();
    juce::AudioBuffer<float> warmUp (2, 4800);
    kelotest::fillSine (warmUp, sampleRate, 1000.0);
    process (chorus, warmUp);
    juce::AudioBuffer<float> sine (2, 4800);
    kelotest::fillSine (sine, sampleRate, 1000.0, 1.0f, 4800);
    set (chorus, "outputGain", 3.981072f);
    process (chorus, sine);
    // The steepest step of a sine is its amplitude times 2 pi f / rate: 11.94 * 0.1309 gives about
    // 1.56 here. A gain that jumped near a crest could step by as much as 3 * (3.98 - 0.25), about
    // 11.2.
    const float settledStep = 3.0f * 3.981072f * (float) (juce::MathConstants<double>::twoPi * 1000.0 / sampleRate);
    EXPECT_LT (kelotest::largestStep (sine, 0), 1.05f * settledStep);
}

TEST (Chorus, OutputDoesNotDependOnBlockSize)
{
    expectBlockSizeIndependent ([]
                                { return std::make_unique<Chorus>(); },
                                2);
}

TEST (Chorus, ProcessingAllocatesNothing)
{
    Chorus chorus;
    // Looked up before the measurement, so that the callback only sets values. These change from
    // block to block, which keeps the glides inside what is counted.
    auto& delayParameter = parameter (chorus, "delay");
    auto& outputGainParameter = parameter (chorus, "outputGain");
    auto& bypass = parameter (chorus, "paramBypass");
    EXPECT_EQ (allocationsWhileProcessing (chorus, 2, [&] (int b)
                                           {
                   toggleBypass (bypass, b);
                   set (outputGainParameter, 0.5f + (float) (b % 3));
                   set (delayParameter, (float) (b % 100)); }),
               0u);
}
