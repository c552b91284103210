/*
 * Checks the parameter tables and sample values of six small processors: linear gain, decibel
 * gain, a two-by-two stereo matrix, a multiplier of two pairs, an inverter and a tone source. The
 * tests set parameters in plain units with setPlain, push constant channels through with
 * runConstant and compare the result with values worked out by hand. A constant input of 1 makes
 * the output equal the gain, so a ramp can be read off sample by sample. New gain and matrix
 * values glide over rampSamples, while reset jumps straight to the target.
 */
#include "dsp/Gain.h"
#include "dsp/GainDB.h"
#include "dsp/Multiplier.h"
#include "dsp/PhaseInverter.h"
#include "dsp/StereoGain.h"
#include "dsp/TestTone.h"

#include "ProbeProcessors.h"

#include <gtest/gtest.h>

using kelotest::probes::setPlain;

namespace gain
{
namespace
{
constexpr double sampleRate = 48000.0;
// Ten milliseconds at sampleRate (48000 × 0.01), so the two constants must change together.
constexpr int rampSamples = 480;

/** Runs `numSamples` of constant per-channel input through a processor in one block. */
juce::AudioBuffer<float> runConstant (zufx::Processor& p, int numSamples, std::initializer_list<float> channelValues)
{
    // One channel per listed value: the four values of the multiplier test make a four-channel
    // buffer, the pairs elsewhere a stereo one.
    juce::AudioBuffer<float> buffer ((int) channelValues.size(), numSamples);
    int ch = 0;
    for (float v : channelValues)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch++), v, numSamples);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer;
}

struct ParameterCase
{
    std::function<zufx::Processor*()> make;
    int index;
    const char* id;
    const char* name;
    float defaultValue;
    float minimum, maximum;
    // UTF-8, and matched only as a prefix of the displayed text.
    const char* defaultText;
};
} // namespace

TEST (GainProcessors, ParametersAreTheStoredOnes)
{
    const auto gain = []
    { return new zufx::Gain(); };
    const auto gainDB = []
    { return new zufx::GainDB(); };
    const auto stereo = []
    { return new zufx::StereoGain(); };
    const auto multiplier = []
    { return new zufx::Multiplier(); };
    const auto tone = []
    { return new zufx::TestTone(); };

    // The linear gains end at 15.848933, which is 10^(24/20) or +24 dB, and the tone's default of
    // 0.25118864 is 10^(-12/20), shown as -12.00. A linear gain of 0 shows as minus infinity. The
    // decibel gain holds decibels directly, so its range and default are in dB.
    const ParameterCase cases[] = {
        {gain, 0, "gain", "Gain", 1.0f, 0.0f, 15.848933f, "0.00"},
        {gainDB, 0, "gain", "Gain", 0.0f, -100.0f, 0.0f, "0.00"},
        {stereo, 0, "invertInput0", "Invert Left Input", 0.0f, 0.0f, 1.0f, "Off"},
        {stereo, 1, "invertInput1", "Invert Right Input", 0.0f, 0.0f, 1.0f, "Off"},
        {stereo, 2, "gain0", "Left -> Left", 1.0f, 0.0f, 15.848933f, "0.00"},
        {stereo, 3, "gain0x1", "Left -> Right", 0.0f, 0.0f, 15.848933f, "-\u221e"},
        {stereo, 4, "gain1x0", "Right -> Left", 0.0f, 0.0f, 15.848933f, "-\u221e"},
        {stereo, 5, "gain1", "Right -> Right", 1.0f, 0.0f, 15.848933f, "0.00"},
        {stereo, 6, "invertOutput0", "Invert Left Output", 0.0f, 0.0f, 1.0f, "Off"},
        {stereo, 7, "invertOutput1", "Invert Right Output", 0.0f, 0.0f, 1.0f, "Off"},
        {multiplier, 0, "outputType", "Output Type", 2.0f, 0.0f, 2.0f, "A * B"},
        {tone, 0, "tone", "Tone", 0.0f, 0.0f, 2.0f, "Off"},
        {tone, 1, "gain", "Gain", 0.25118864f, 0.0f, 15.848933f, "-12.00"},
        {tone, 2, "freq", "Frequency", 440.0f, 20.0f, 20000.0f, "440"},
    };

    for (const auto& c : cases)
    {
        // Owned before the first ASSERT, which leaves the test function on failure and would
        // otherwise leak the processor.
        std::unique_ptr<zufx::Processor> p (c.make());
        SCOPED_TRACE (c.id);
        // An index past the end of a juce::Array yields null and the cast passes it on, so the
        // ASSERT below also catches a parameter that is not there.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[c.index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), c.id);
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_NEAR (range.start, c.minimum, 1.0e-6f);
        EXPECT_NEAR (range.end, c.maximum, 1.0e-3f);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.defaultValue, 1.0e-4f);
        const auto expectedText = juce::String::fromUTF8 (c.defaultText);
        EXPECT_EQ (parameter->getCurrentValueAsText().substring (0, expectedText.length()), expectedText);
    }

    zufx::Gain gainParameterCentre;
    // The range is skewed: evenly spread, mid travel would give about 7.92 instead of 1.
    EXPECT_NEAR (gainParameterCentre.getGainParameter()->convertFrom0to1 (0.5f), 1.0f, 1.0e-5f) << "unity at mid travel";
    zufx::GainDB db;
    auto* dbParameter = static_cast<juce::AudioProcessorParameter*> (db.getGainParameter());
    EXPECT_EQ (dbParameter->getText (db.getGainParameter()->convertTo0to1 (-6.0f), 10), "-6.00");
    EXPECT_EQ (db.getGainParameter()->getLabel(), "dB");
    zufx::Gain spaceDry (1.0f);
    EXPECT_NEAR (spaceDry.getGainParameter()->getNormalisableRange().end, 1.0f, 1.0e-6f);
}

TEST (GainProcessors, GainGlidesLinearlyAndRestartsFromThePresentValue)
{
    zufx::Gain gain;
    gain.prepareToPlay (sampleRate, 2048);
    auto out = runConstant (gain, 64, {1.0f, -1.0f});
    EXPECT_EQ (out.getSample (0, 63), 1.0f);

    setPlain (gain.getGainParameter(), 2.0f);
    out = runConstant (gain, 240, {1.0f, -1.0f});
    for (int i = 0; i < 240; ++i)
    {
        // The first sample already carries one step: 1 + 1/480 at i = 0, and 1.5 at i = 239, where
        // the next target arrives.
        ASSERT_NEAR (out.getSample (0, i), 1.0f + (float) (i + 1) / rampSamples, 1.0e-5f);
        ASSERT_EQ (out.getSample (1, i), -out.getSample (0, i));
    }

    // Half way (1.5) to a new target of 0.5: a fresh 480-sample ramp from 1.5.
    setPlain (gain.getGainParameter(), 0.5f);
    out = runConstant (gain, 600, {1.0f, 1.0f});
    for (int i = 0; i < rampSamples; ++i)
        ASSERT_NEAR (out.getSample (0, i), 1.5f - (float) (i + 1) / rampSamples, 1.0e-5f) << i;
    EXPECT_FLOAT_EQ (out.getSample (0, 599), 0.5f);
}

TEST (GainProcessors, GainJumpsBelow100HzAndResetSnaps)
{
    zufx::Gain gain;
    gain.prepareToPlay (90.0, 64); // floor(0.9) = 0 ramp samples
    setPlain (gain.getGainParameter(), 4.0f);
    EXPECT_FLOAT_EQ (runConstant (gain, 4, {0.5f, 0.5f}).getSample (1, 0), 2.0f);

    gain.prepareToPlay (sampleRate, 64);
    setPlain (gain.getGainParameter(), 1.0f);
    // Without this the gain would start gliding from 4 towards 1, and the first sample would be
    // near 2 instead of 0.5.
    gain.reset();
    EXPECT_FLOAT_EQ (runConstant (gain, 4, {0.5f, 0.5f}).getSample (0, 0), 0.5f);
}

TEST (GainProcessors, GainDBAtMinus100IsExactSilenceAndAt0IsUntouched)
{
    zufx::GainDB gain;
    gain.prepareToPlay (sampleRate, 1024);

    const float odd[] = {0.123456789f, -3.3e-7f, 1.0e30f};
    juce::AudioBuffer<float> buffer (2, 3);
    for (int i = 0; i < 3; ++i)
        buffer.setSample (0, i, odd[i]), buffer.setSample (1, i, -odd[i]);
    juce::MidiBuffer midi;
    gain.processBlock (buffer, midi);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (buffer.getSample (0, i), odd[i]) << "0 dB leaves samples bit for bit";

    setPlain (gain.getGainParameter(), -6.0f);
    auto out = runConstant (gain, 1024, {1.0f, 1.0f});
    EXPECT_NEAR (out.getSample (0, 1023), std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);
    // The glide is linear in gain, not in decibels: half way from 1 to 0.5012 is 0.7506, whereas
    // half way in decibels (-3 dB) would be 0.7079.
    EXPECT_NEAR (out.getSample (0, 239), 1.0f + (std::pow (10.0f, -0.3f) - 1.0f) * 0.5f, 1.0e-5f);

    setPlain (gain.getGainParameter(), -100.0f);
    out = runConstant (gain, 1024, {1.0f, -1.0f});
    // The last ramp step lands on the target, so silence starts at sample 479. It must be exactly
    // zero; 10^(-100/20) would still let 0.00001 of the input through.
    for (int i = rampSamples - 1; i < 1024; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);
    out = runConstant (gain, 16, {0.3f, 0.7f});
    EXPECT_EQ (out.getMagnitude (0, 0, 16), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 16), 0.0f);
}

TEST (GainProcessors, StereoGainMixesAndInvertsEachPath)
{
    zufx::StereoGain matrix;
    matrix.prepareToPlay (sampleRate, 1024);
    auto out = runConstant (matrix, 8, {0.5f, 0.25f});
    EXPECT_EQ (out.getSample (0, 7), 0.5f);
    EXPECT_EQ (out.getSample (1, 7), 0.25f);

    setPlain (matrix.getGainParameter (zufx::StereoGain::rightToLeft), 2.0f);
    setPlain (matrix.getGainParameter (zufx::StereoGain::leftToRight), 0.5f);
    setPlain (matrix.getInvertInputParameter (0), 1.0f);  // left input: flips L->L and L->R
    setPlain (matrix.getInvertOutputParameter (0), 1.0f); // left output: flips L->L back, and R->L
    // Jumps to the new matrix; otherwise sample 7 would be only 8 of 480 steps along the glide.
    matrix.reset();
    // Left is 0.5 - 2 × 0.125 = 0.25; right is -0.5 × 0.5 + 0.125 = -0.125.
    out = runConstant (matrix, 8, {0.5f, 0.125f});
    EXPECT_FLOAT_EQ (out.getSample (0, 7), 0.25f);   //  L - 2R: both inversions of L->L cancel
    EXPECT_FLOAT_EQ (out.getSample (1, 7), -0.125f); // -L/2 + R

    // Switching one inversion glides the entry through zero.
    setPlain (matrix.getInvertOutputParameter (1), 1.0f);
    // With a silent left input only the right-to-right entry is heard. It runs from 1 to -1, so
    // after 240 of 480 steps it is 1 - 2 × 0.5 = 0.
    out = runConstant (matrix, rampSamples, {0.0f, 1.0f});
    EXPECT_NEAR (out.getSample (1, rampSamples / 2 - 1), 0.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (out.getSample (1, rampSamples - 1), -1.0f);
}

TEST (GainProcessors, MultiplierPicksOrMultipliesItsInputs)
{
    zufx::Multiplier multiplier;
    EXPECT_EQ (multiplier.getTotalNumInputChannels(), 4);

    struct Case
    {
        int type;
        float left, right;
    };
    for (const auto& c : {Case{zufx::Multiplier::outputA, 0.5f, -0.25f},
                          Case{zufx::Multiplier::outputB, 3.0f, 0.1f},
                          Case{zufx::Multiplier::outputAB, 1.5f, -0.025f}})
    {
        setPlain (multiplier.getOutputTypeParameter(), (float) c.type);
        // Channels 0 and 1 are input A, 2 and 3 input B, and the result lands in A's channels. The
        // product gives 0.5 × 3 = 1.5 and -0.25 × 0.1 = -0.025.
        const auto out = runConstant (multiplier, 4, {0.5f, -0.25f, 3.0f, 0.1f});
        EXPECT_FLOAT_EQ (out.getSample (0, 3), c.left);
        EXPECT_FLOAT_EQ (out.getSample (1, 3), c.right);
        EXPECT_FLOAT_EQ (out.getSample (2, 3), 3.0f) << "input B itself is left alone";
    }
}

TEST (GainProcessors, PhaseInverterNegatesUnlessTheBufferIsClear)
{
    zufx::PhaseInverter inverter;
    auto out = runConstant (inverter, 4, {0.5f, -0.25f});
    EXPECT_EQ (out.getSample (0, 0), -0.5f);
    EXPECT_EQ (out.getSample (1, 3), 0.25f);

    juce::AudioBuffer<float> cleared (2, 4);
    cleared.clear();
    juce::MidiBuffer midi;
    inverter.processBlock (cleared, midi);
    // JUCE drops the cleared flag as soon as a write pointer is taken, so the inverter has to look
    // at the flag before it touches the samples.
    EXPECT_TRUE (cleared.hasBeenCleared());
}

TEST (GainProcessors, TestToneReplacesTheInputOnBothChannels)
{
    zufx::TestTone tone;
    tone.prepareToPlay (sampleRate, 512);
    auto out = runConstant (tone, 64, {0.3f, -0.3f});
    EXPECT_EQ (out.getSample (0, 10), 0.3f) << "Off is transparent";
    EXPECT_EQ (out.getSample (1, 10), -0.3f);

    setPlain (tone.getToneParameter(), (float) zufx::TestTone::sine);
    setPlain (tone.getFrequencyParameter(), 1000.0f);
    setPlain (tone.getGainParameter(), 0.5f);
    // Starts the sine at phase 0 with the gain already at 0.5, as the formula below assumes.
    tone.reset();
    out = runConstant (tone, 512, {0.3f, -0.3f});
    for (int i = 0; i < 512; ++i)
    {
        // One cycle is 48000 / 1000 = 48 samples, so sample 12 is the first peak, at 0.5.
        const double phase = std::fmod (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate,
                                        2.0 * juce::MathConstants<double>::pi);
        ASSERT_NEAR (out.getSample (0, i), 0.5f * (float) std::sin (phase), 2.0e-4f) << i;
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
    }

    setPlain (tone.getToneParameter(), (float) zufx::TestTone::whiteNoise);
    out = runConstant (tone, 4096, {0.3f, -0.3f});
    double sum = 0.0, sumSquares = 0.0;
    for (int i = 0; i < 4096; ++i)
    {
        const float v = out.getSample (0, i);
        ASSERT_EQ (out.getSample (1, i), v);
        ASSERT_LE (std::abs (v), 0.5f);
        sum += v;
        sumSquares += (double) v * v;
    }
    // Values spread evenly over ±0.5 have a standard deviation of about 0.289, so the mean of 4096
    // strays by about 0.0045; the limit is more than six times that.
    EXPECT_NEAR (sum / 4096.0, 0.0, 0.03);
    EXPECT_NEAR (sumSquares / 4096.0, 0.25 / 3.0, 0.01) << "uniform in [-gain, gain]";
}
} // namespace gain
