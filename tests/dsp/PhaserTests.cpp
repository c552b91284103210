/*
 * Tests the phaser against models written out here: a bare feedback recursion, a chain of JUCE
 * all-pass filters with its own LFO, and the closed formula for an all-pass chain's phase. The
 * other tests check properties that need no model, such as equal channels, silence after the input
 * ends, bounded output, small steps between samples and no allocations. Parameters are set by name
 * before prepareToPlay, then a buffer is processed in place and compared. The models start from
 * zero phase and empty memory, so each comparison needs a freshly prepared phaser.
 */
#include "dsp/Phaser.h"

#include "EffectTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

using zufx::Phaser;
using namespace fxtest;

namespace
{
// The fixed seed gives the same samples on every call of the same length, so separate runs can be
// compared. The second channel continues the random sequence and therefore differs from the first.
// Values lie from -0.5 up to, but not including, 0.5.
juce::AudioBuffer<float> noise (int numSamples)
{
    juce::Random random (3);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, random.nextFloat() - 0.5f);
    return b;
}
} // namespace

TEST (Phaser, NoStagesIsThePlainFeedbackRecursion)
{
    for (const float k : {0.0f, 0.5f, -0.95f})
    {
        SCOPED_TRACE (k);
        Phaser phaser;
        set (phaser, "numStages", 0.0f);
        set (phaser, "feedback", k);
        phaser.prepareToPlay (sampleRate, blockSize);

        // Read back instead of using k, because storing a value in a parameter can round it and
        // the comparison below is exact.
        const float feedback = floatValue (phaser, "feedback");
        const auto input = noise (3000);
        auto buffer = input;
        process (phaser, buffer, 100);

        for (int ch = 0; ch < 2; ++ch)
        {
            float previous = 0.0f;
            for (int i = 0; i < 3000; ++i)
            {
                // With no stages the fed-back signal is simply the last output. With a feedback of
                // 0.5, inputs 0.2 and 0.1 give 0.2 and then 0.1 + 0.5 * 0.2 = 0.2.
                const float expected = input.getSample (ch, i) + feedback * previous;
                ASSERT_EQ (buffer.getSample (ch, i), expected) << i;
                previous = expected;
            }
        }
    }
}

TEST (Phaser, MatchesAChainOfJuceTptAllPassFiltersSweptByTheLfo)
{
    // Reference: per channel a chain of juce::dsp::FirstOrderTPTFilter all-passes,
    // every stage given the sample's cutoff and snapped after each sample. The
    // phaser computes the stages in a shorter form, four at a time and the rest
    // in a pair and a single one, whose rounding differs by a few units in the
    // last place; through the stages and the feedback that stays under 2e-6
    // (largest seen 8e-7 up to fifteen stages, 1.3e-6 with twenty and a
    // feedback of -0.715).
    struct Case
    {
        int stages;
        float feedback;
    };
    // These counts reach every split of the stages: 12 and 20 are groups of four only, 13 leaves a
    // single one, 14 a pair and 15 both.
    const Case cases[] = {{12, -0.6f}, {13, 0.5f}, {14, -0.6f}, {15, 0.3f}, {20, -0.715f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stages);
        Phaser phaser;
        set (phaser, "numStages", (float) c.stages);
        set (phaser, "feedback", c.feedback);
        set (phaser, "lfoFreq", 4.0f);
        set (phaser, "minCutoff", 150.0f);
        set (phaser, "maxCutoff", 6000.0f);
        set (phaser, "stereoPhase", 120.0f);
        phaser.prepareToPlay (sampleRate, blockSize);

        const float feedback = floatValue (phaser, "feedback");
        // The sweep is linear in the logarithm of the cutoff. An LFO value of -1 gives 150 Hz, +1
        // gives 6000 Hz, and 0 gives their geometric mean, about 949 Hz.
        const float lnMin = std::log (floatValue (phaser, "minCutoff"));
        const float lnMax = std::log (floatValue (phaser, "maxCutoff"));
        const double increment = floatValue (phaser, "lfoFreq") * juce::MathConstants<double>::twoPi / sampleRate;
        const double offset = floatValue (phaser, "stereoPhase") * juce::MathConstants<double>::pi / 180.0;

        std::vector<juce::dsp::FirstOrderTPTFilter<float>> chains[2];
        for (auto& chain : chains)
        {
            chain.resize ((size_t) c.stages);
            for (auto& f : chain)
            {
                f.setType (juce::dsp::FirstOrderTPTFilterType::allpass);
                // Every filter serves one channel and one sample at a time, so it is prepared for
                // a block of 1 and a single channel.
                f.prepare ({sampleRate, 1, 1});
            }
        }

        // At 48 kHz a 4 Hz cycle takes 12000 samples. These 9000 take channel 0 up to the upper
        // limit and then down to the lower one.
        const auto input = noise (9000);
        auto buffer = input;
        process (phaser, buffer, 300);

        double phase = 0.0;
        float memory[2] = {};
        for (int i = 0; i < 9000; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto s = (float) std::sin (phase + (ch == 1 ? offset : 0.0));
                const float cutoff = std::exp ((s + 1.0f) * (lnMax - lnMin) * 0.5f + lnMin);
                // The memory holds the chain's output from the sample before, so the feedback loop
                // has a delay of one sample.
                float w = input.getSample (ch, i) + feedback * memory[ch];
                for (auto& f : chains[ch])
                {
                    f.setCutoffFrequency (cutoff);
                    w = f.processSample (0, w);
                    f.snapToZero();
                }
                memory[ch] = w;
                ASSERT_NEAR (buffer.getSample (ch, i), w, 2.0e-6f) << "channel " << ch << " sample " << i;
            }
            // The phase moves on only after both channels have used it; the first sample is thus
            // taken at phase 0. Wrapping keeps it below one turn.
            phase = std::fmod (phase + increment, juce::MathConstants<double>::twoPi);
        }
    }
}

TEST (Phaser, FixedCutoffIsAnAllPassChain)
{
    // Equal limits hold the cutoff whatever the LFO does; a steady sine then
    // comes out with unit gain and N times one stage's bilinear all-pass phase.
    struct Case
    {
        double sampleRate;
        int stages;
        float cutoff;
        double frequency;
    };
    const Case cases[] = {
        {48000.0, 4, 400.0f, 1000.0},
        {48000.0, 16, 400.0f, 250.0},
        {44100.0, 32, 2000.0f, 3000.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stages);
        Phaser phaser;
        // Feedback stays at its default here. The expected phase has no feedback term, so a
        // default other than 0 would fail this test.
        set (phaser, "minCutoff", c.cutoff);
        set (phaser, "maxCutoff", c.cutoff);
        set (phaser, "numStages", (float) c.stages);
        set (phaser, "lfoFreq", 3.0f);
        phaser.prepareToPlay (c.sampleRate, blockSize);

        const double fc = std::exp ((double) std::log (floatValue (phaser, "minCutoff")));
        // A stage turns the phase by -90 degrees at its cutoff. In the first case the tangents are
        // about 0.0655 and 0.0262, their ratio 2.50, and the stage phase -2.38 radians, or -9.53
        // for four stages.
        const double stagePhase = -2.0 * std::atan (std::tan (juce::MathConstants<double>::pi * c.frequency / c.sampleRate) / std::tan (juce::MathConstants<double>::pi * fc / c.sampleRate));

        const int n = 9600;
        juce::AudioBuffer<float> buffer (2, n);
        kelotest::fillSine (buffer, c.sampleRate, c.frequency);
        process (phaser, buffer);

        const double w = juce::MathConstants<double>::twoPi * c.frequency / c.sampleRate;
        // Only the last 2000 samples are compared, since the stages start empty and their
        // transient must die away first.
        for (int i = n - 2000; i < n; ++i)
        {
            const auto expected = (float) std::sin (w * i + c.stages * stagePhase);
            ASSERT_NEAR (buffer.getSample (0, i), expected, 2.0e-4f) << i;
            ASSERT_NEAR (buffer.getSample (1, i), expected, 2.0e-4f) << i;
        }
    }
}

TEST (Phaser, SweepFollowsTheLfoAndStereoPhase)
{
    auto run = [] (float lfoFrequency, float stereoPhase, float minCutoff, float maxCutoff)
    {
        Phaser phaser;
        set (phaser, "lfoFreq", lfoFrequency);
        set (phaser, "stereoPhase", stereoPhase);
        set (phaser, "minCutoff", minCutoff);
        set (phaser, "maxCutoff", maxCutoff);
        set (phaser, "numStages", 8.0f);
        set (phaser, "feedback", 0.5f);
        phaser.prepareToPlay (sampleRate, blockSize);
        auto buffer = noise (9600);
        // Both channels get the same input, so a difference in the output can come only from their
        // cutoffs.
        buffer.copyFrom (1, 0, buffer, 0, 0, 9600);
        process (phaser, buffer);
        return buffer;
    };

    // Stereo phase 0: both channels take the same cutoff at every sample.
    const auto same = run (2.0f, 0.0f, 200.0f, 5000.0f);
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (same.getSample (0, i), same.getSample (1, i));

    // At the first sample channel 0 sits at the geometric mean, 1000 Hz, while channel 1 is a
    // quarter cycle ahead at 5000 Hz.
    const auto apart = run (2.0f, 90.0f, 200.0f, 5000.0f);
    EXPECT_GT (apart.getMagnitude (0, 0, 9600) + apart.getMagnitude (1, 0, 9600), 0.0f);
    float difference = 0.0f;
    for (int i = 0; i < 9600; ++i)
        difference = std::max (difference, std::abs (apart.getSample (0, i) - apart.getSample (1, i)));
    EXPECT_GT (difference, 0.01f);

    // LFO at 0: the cutoff stays at the geometric mean of the limits (400 Hz here).
    const auto held = run (0.0f, 45.0f, 100.0f, 1600.0f);
    const auto fixed = run (0.0f, 45.0f, 400.0f, 400.0f);
    // Only channel 0 is compared. The stereo phase still shifts channel 1 with the LFO at rest:
    // sin 45° puts its cutoff near 1066 Hz instead of 400.
    for (int i = 0; i < 9600; ++i)
        ASSERT_NEAR (held.getSample (0, i), fixed.getSample (0, i), 1.0e-4f) << i;
}

TEST (Phaser, StatesSnapToZeroAfterTheSignalEnds)
{
    Phaser phaser;
    set (phaser, "numStages", 16.0f);
    phaser.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, 48000);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    process (phaser, buffer);
    // The tail has to be exactly zero, not just small. An exponential decay passes through ever
    // tinier values until snapping cuts it off.
    EXPECT_EQ (buffer.getMagnitude (0, 40000, 8000), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 40000, 8000), 0.0f);
}

TEST (Phaser, CutoffsAboveNyquistOfALowSampleRateStayStable)
{
    Phaser phaser;
    set (phaser, "minCutoff", 20.0f);
    set (phaser, "maxCutoff", 20000.0f);
    set (phaser, "lfoFreq", 1.0f);
    set (phaser, "numStages", 8.0f);
    set (phaser, "feedback", 0.9f);
    // Half of this sample rate is 11025 Hz, well below the upper limit. Past it the tangent in the
    // filter coefficient turns negative, so an unlimited cutoff could make the stages grow without
    // bound.
    phaser.prepareToPlay (22050.0, 256);

    // One second is a full cycle of the 1 Hz LFO, so the sweep passes both limits.
    juce::AudioBuffer<float> buffer (2, 22050);
    kelotest::fillSine (buffer, 22050.0, 440.0);
    process (phaser, buffer, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << i;
    // Unit-gain stages in a loop of gain 0.9 can at most reach 1 / (1 - 0.9).
    EXPECT_LE (kelotest::peak (buffer), 10.01f);
    // The lower bound keeps a silent output from passing as a stable one.
    EXPECT_GT (kelotest::peak (buffer), 0.5f);
}

TEST (Phaser, FastFullRangeSweepAndBypassDoNotClick)
{
    // The cutoff moves every sample; even the fastest sweep over the whole range
    // keeps the output of a full-scale 1 kHz sine smooth, and so does a bypass.
    Phaser phaser;
    set (phaser, "numStages", 32.0f);
    set (phaser, "lfoFreq", 10.0f);
    set (phaser, "minCutoff", 20.0f);
    set (phaser, "maxCutoff", 20000.0f);
    phaser.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> sine (2, 12000);
    kelotest::fillSine (sine, sampleRate, 1000.0);
    process (phaser, sine);
    // A full-scale sine moves by at most about its angular step per sample, here 0.131, so the
    // limit below is about 0.262.
    const float sineStep = (float) (juce::MathConstants<double>::twoPi * 1000.0 / sampleRate);
    EXPECT_LT (kelotest::largestStep (sine, 0), 2.0f * sineStep);

    juce::AudioBuffer<float> more (2, 4800);
    kelotest::fillSine (more, sampleRate, 1000.0, 1.0f, 12000);
    // Switching between the two buffers puts the whole transition into the second one, whose 4800
    // samples must be enough for the bypass to settle.
    set (phaser, "paramBypass", 1.0f);
    process (phaser, more);
    EXPECT_TRUE (phaser.isSettledInBypass());
    EXPECT_LT (kelotest::largestStep (more, 0), 2.0f * sineStep);
}

TEST (Phaser, OutputDoesNotDependOnBlockSize)
{
    expectBlockSizeIndependent ([]
                                {
        // Each call builds a new phaser, so no state passes from one run to another. The moving
        // LFO and the feedback make the output depend on what earlier blocks left behind.
        auto p = std::make_unique<Phaser>();
        set (*p, "minCutoff", 100.0f);
        set (*p, "maxCutoff", 8000.0f);
        set (*p, "lfoFreq", 5.0f);
        set (*p, "feedback", 0.7f);
        return p; },
                                2);
}

TEST (Phaser, ProcessingAllocatesNothing)
{
    Phaser phaser;
    // The parameters are looked up beforehand to keep searches by name out of the callback that
    // runs during the allocation count.
    auto& maxCutoffParameter = parameter (phaser, "maxCutoff");
    auto& numStagesParameter = parameter (phaser, "numStages");
    auto& bypass = parameter (phaser, "paramBypass");
    EXPECT_EQ (allocationsWhileProcessing (phaser, 2, [&] (int b)
                                           {
                   toggleBypass (bypass, b);
                   // The stage count runs from 0 to 32 and starts over at b = 33, so it changes
                   // with every call, including down to no stages at all.
                   set (numStagesParameter, (float) (b % 33));
                   set (maxCutoffParameter, 500.0f + 50.0f * (float) b); }),
               0u);
}
