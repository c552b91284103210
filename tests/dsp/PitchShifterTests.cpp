#include "dsp/PitchShifter.h"

#include "EffectTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using zufx::PitchShifter;
using namespace fxtest;

namespace pitchshifter
{
namespace
{
juce::AudioBuffer<float> noise (int numSamples)
{
    juce::Random random (11);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return b;
}

// The delay each output sample was read at, for a rising ramp input x[n] = n / 1000
// (third-order interpolation reads a straight line exactly).
std::vector<double> effectiveDelays (PitchShifter& shifter, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (float) i / 1000.0f);
    process (shifter, buffer);
    std::vector<double> delays ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        delays[(size_t) i] = i - 1000.0 * buffer.getSample (0, i);
    return delays;
}
} // namespace

TEST (PitchShifter, NoShiftIsAPlainDelayWithNoDryShare)
{
    struct Case
    {
        float delayMs, grainSize;
        int delaySamples;
    };
    for (const auto& c : {Case{10.0f, 0.75f, 480}, Case{1.0f, 0.0f, 48}, Case{100.0f, 1.0f, 4800}})
    {
        SCOPED_TRACE (c.delaySamples);
        PitchShifter shifter;
        if (c.delayMs != 10.0f)
            set (shifter, "delay", c.delayMs);
        set (shifter, "grainSize", c.grainSize);
        shifter.prepareToPlay (sampleRate, blockSize);
        ASSERT_EQ (sampleRate * floatValue (shifter, "delay") / 1000.0, (double) c.delaySamples);

        const auto input = noise (12000);
        auto buffer = input;
        process (shifter, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 12000; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), i >= c.delaySamples ? input.getSample (ch, i - c.delaySamples) : 0.0f, 1.0e-6f)
                    << "channel " << ch << " sample " << i;
    }
}

TEST (PitchShifter, GrainsSweepTheWindowAndCrossFadeForTheirTime)
{
    struct Case
    {
        int coarse;
        float crossFadeMs;
        int crossFadeSamples;
    };
    // 10 ms centre, grain size 0.5: window 240..720 samples. The fades stay
    // shorter than the way from the near edge to delay 0.
    for (const auto& c : {Case{12, 2.0f, 96}, Case{-12, 5.0f, 240}, Case{12, 0.1f, 5}, Case{7, 4.0f, 192}})
    {
        SCOPED_TRACE (juce::String (c.coarse) + " semitones, " + juce::String (c.crossFadeMs) + " ms");
        PitchShifter shifter;
        set (shifter, "shiftCoarse", (float) c.coarse);
        set (shifter, "crossFade", c.crossFadeMs);
        set (shifter, "grainSize", 0.5f);
        shifter.prepareToPlay (sampleRate, blockSize);
        ASSERT_EQ (juce::roundToInt (sampleRate * floatValue (shifter, "crossFade") / 1000.0), c.crossFadeSamples);

        const double step = 1.0 - std::pow (2.0, c.coarse / 12.0);
        const auto delays = effectiveDelays (shifter, 9000);

        // Between cross-fades the read delay moves by the step every sample and
        // stays in the window; each cross-fade bends that for exactly its length.
        std::vector<int> fades;
        int run = 0;
        for (size_t i = 1001; i < delays.size(); ++i)
        {
            const double change = delays[i] - delays[i - 1];
            if (std::abs (change - step) > 1.0e-2)
            {
                ++run;
                continue;
            }
            // (The first faded sample still reads the outgoing grain, one step past the edge.)
            EXPECT_GE (delays[i], 240.0 - std::abs (step) - 1.0e-3);
            EXPECT_LE (delays[i], 720.0 + std::abs (step) + 1.0e-3);
            if (run > 0)
                fades.push_back (run);
            run = 0;
        }
        ASSERT_GE (fades.size(), 3u);
        for (size_t f = 1; f < fades.size(); ++f) // the first may have begun before sample 1000
            EXPECT_EQ (fades[f], c.crossFadeSamples) << f;
    }
}

// The longest delay, grain and fade at the fastest shift down send the
// outgoing read farthest back (about 12,070 samples at 48 kHz, the window
// ending at 9,600). Over a ramp
// input a fade mixes two reads that each move by the step, so the delay it
// reads at changes by the same amount every sample; a line too short to hold
// those reads would clamp them and bend that straight line.
TEST (PitchShifter, FarthestOutgoingReadsAreNotCut)
{
    PitchShifter shifter;
    set (shifter, "delay", 100.0f);
    set (shifter, "grainSize", 1.0f);
    set (shifter, "crossFade", 100.0f);
    set (shifter, "shiftCoarse", -12.0f);
    set (shifter, "shiftFine", -0.5f);
    shifter.prepareToPlay (sampleRate, blockSize);

    const auto delays = effectiveDelays (shifter, 60000);
    double farthest = 0.0;
    int fadesChecked = 0;
    for (size_t i = 30000; i + 1 < delays.size(); ++i)
    {
        farthest = std::max (farthest, delays[i]);
        const double bend = delays[i + 1] - 2.0 * delays[i] + delays[i - 1];
        // A fade starts or ends where the slope changes: one bend there is its own.
        if (std::abs (bend) > 0.05)
        {
            ++fadesChecked;
            ASSERT_TRUE (std::abs (delays[i + 2] - 2.0 * delays[i + 1] + delays[i]) < 0.05) << "the delay bends twice in a row at " << i;
        }
    }
    EXPECT_GT (farthest, 9600.0) << "the fades should read past the window";
    EXPECT_GE (fadesChecked, 2);
}

TEST (PitchShifter, GrainSizeZeroRestartsEverySampleAtAFixedDelay)
{
    PitchShifter shifter;
    set (shifter, "shiftCoarse", 12.0f);
    set (shifter, "grainSize", 0.0f);
    shifter.prepareToPlay (sampleRate, blockSize);

    // The window is the point D = 480; every read lands on T + f = 479.
    const auto input = noise (4000);
    auto buffer = input;
    process (shifter, buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4000; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), i >= 479 ? input.getSample (ch, i - 479) : 0.0f) << i;
}

TEST (PitchShifter, ImpulseComesOutOnlyShifted)
{
    PitchShifter shifter;
    set (shifter, "shiftCoarse", 5.0f);
    shifter.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> impulse (2, 2400);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    process (shifter, impulse);
    // A shift up starts its grain at the window's far edge (840 samples).
    EXPECT_EQ (impulse.getMagnitude (0, 0, 100), 0.0f);
    EXPECT_GT (impulse.getMagnitude (0, 100, 2300), 0.1f);
}

TEST (PitchShifter, DelayJumpCrossFadesWithoutClick)
{
    PitchShifter shifter;
    shifter.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> warmUp (2, 4800);
    kelotest::fillSine (warmUp, sampleRate, 1000.0);
    process (shifter, warmUp);

    set (shifter, "delay", 50.0f);
    juce::AudioBuffer<float> sine (2, 9600);
    kelotest::fillSine (sine, sampleRate, 1000.0, 1.0f, 4800);
    process (shifter, sine);

    const float sineStep = (float) (juce::MathConstants<double>::twoPi * 1000.0 / sampleRate);
    EXPECT_LT (kelotest::largestStep (sine, 0), 1.05f * sineStep);
    EXPECT_LT (kelotest::largestStep (sine, 1), 1.05f * sineStep);
}

TEST (PitchShifter, OutputDoesNotDependOnBlockSize)
{
    expectBlockSizeIndependent ([]
                                {
        auto p = std::make_unique<PitchShifter>();
        set (*p, "shiftCoarse", 7.0f);
        set (*p, "crossFade", 3.0f);
        return p; },
                                2);
}

TEST (PitchShifter, ProcessingAllocatesNothing)
{
    PitchShifter shifter;
    auto& delayParameter = parameter (shifter, "delay");
    auto& bypass = parameter (shifter, "paramBypass");
    auto& shiftCoarseParameter = parameter (shifter, "shiftCoarse");
    EXPECT_EQ (allocationsWhileProcessing (shifter, 2, [&] (int b)
                                           {
                   toggleBypass (bypass, b);
                   set (shiftCoarseParameter, (float) (b % 25 - 12));
                   set (delayParameter, 1.0f + (float) (b % 100)); }),
               0u);
}
} // namespace pitchshifter
