/*
 * Checks a two-threshold dynamics processor from outside, by setting parameters, preparing it,
 * playing buffers through it in place and measuring what comes back. The static curve is tested
 * with all smoothing off, so that each later test can add one kind of memory: gain smoothing, the
 * shaped detector, RMS averaging or gliding gains. Expected levels are worked out in decibels from
 * thresholds and ratios, and expected times from half-lives at 48 kHz. Four-channel buffers carry
 * audio in channels 0 and 1 and the reduction signal in channels 2 and 3. The last tests compare
 * output across block sizes and count allocations while modes change.
 */
#include "dsp/DoubleDynamics.h"

#include "EffectTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using zufx::DoubleDynamics;
using namespace fxtest;

namespace
{
// Spelled as UTF-8 bytes, so the string does not depend on the encoding the compiler assumes for
// the source.
const juce::String infinity = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

// "Ableton" mode with zero times: the detector is the plain level and the gain
// is applied without smoothing, so a steady input shows the static curve.
std::unique_ptr<DoubleDynamics> makeInstant()
{
    auto d = std::make_unique<DoubleDynamics>();
    set (*d, "paramTimeParamMode", (float) DoubleDynamics::timeModeAbleton);
    set (*d, "paramAttack", 0.0f);
    set (*d, "paramRelease", 0.0f);
    d->prepareToPlay (sampleRate, blockSize);
    return d;
}
} // namespace

TEST (DoubleDynamics, RatioTextsAndParsing)
{
    // A ratio below 1 is shown as its reciprocal on the right, so 0.25 becomes 1 : 4.000. The
    // value 100.2 is shown as infinity.
    const std::pair<float, juce::String> texts[] = {
        {16.641f, "16.641 : 1"},
        {1.0f, "1.000 : 1"},
        {0.25f, "1 : 4.000"},
        {0.5f, "1 : 2.000"},
        {100.2f, infinity + " : 1"},
    };
    for (const auto& [value, text] : texts)
        EXPECT_EQ (DoubleDynamics::ratioToText (value, 100), text) << value;

    // Parsing divides the left side by the right, 1 / 4 = 0.25, and takes a lone number as it
    // stands. A zero on either side, a negative number or plain words all fall back to the neutral
    // ratio 1.
    const std::pair<juce::String, float> readings[] = {
        {"1:4", 0.25f},
        {"inf", 100.2f},
        {infinity + " : 1", 100.2f},
        {"0 : 1", 1.0f},
        {"4 : 0", 1.0f},
        {"16.641 : 1", 16.641f},
        {"3", 3.0f},
        {"-2", 1.0f},
        {"abc", 1.0f},
    };
    for (const auto& [text, value] : readings)
        EXPECT_FLOAT_EQ (DoubleDynamics::ratioFromText (text), value) << text;

    // The parameters' own texts, as background presets store them.
    DoubleDynamics d;
    auto textOf = [&d] (const char* id, float value)
    {
        auto& p = parameter (d, id);
        return p.getText (p.convertTo0to1 (value), 100);
    };
    EXPECT_EQ (textOf ("paramAboveRatio", 16.641f), "16.641 : 1");
    EXPECT_EQ (textOf ("paramBelowRatio", 0.25f), "1 : 4.000");
    EXPECT_EQ (textOf ("paramWetMix", 1.0f), "100.0");
    // This text is 20 · log10 of the plain value, 20 · log10 (36) = 31.13, whereas the static
    // curve takes a plain 1.0 as a limit of 1 dB.
    EXPECT_EQ (textOf ("paramMaxGain", 36.0f), "+31.13");
    EXPECT_EQ (textOf ("paramTimeFactor", 1.0f), "100.0");
    EXPECT_EQ (textOf ("paramAboveThreshold", -6.0f), "-6.00");
    EXPECT_EQ (textOf ("paramTimeParamMode", 1.0f), "Ableton");

    auto& ratio = parameter (d, "paramAboveRatio");
    // getValueForText returns a normalised 0 to 1 value, so it is converted back before comparing;
    // the tolerance covers rounding on that round trip.
    EXPECT_NEAR (ratio.convertFrom0to1 (ratio.getValueForText ("inf")), 100.2f, 1.0e-3f);
    EXPECT_NEAR (ratio.convertFrom0to1 (ratio.getValueForText ("1:4")), 0.25f, 1.0e-5f);
    auto& wet = parameter (d, "paramWetMix");
    EXPECT_NEAR (wet.convertFrom0to1 (wet.getValueForText ("100.0")), 1.0f, 1.0e-6f);
    EXPECT_EQ (parameter (d, "paramMaxGain").getDefaultValue(), parameter (d, "paramMaxGain").convertTo0to1 (36.0f));
    EXPECT_EQ (d.getOutputName (0), "Main output");
    EXPECT_EQ (d.getOutputName (2), "GR meter output");
}

TEST (DoubleDynamics, StaticGainAboveAndBelowBothThresholds)
{
    // Thresholds, knee, gains and levels are in dB; amount is a factor from 0 to 1 in these cases,
    // and a ratio below 1 stands for 1:n.
    struct Case
    {
        const char* what;
        float aboveThreshold, aboveRatio, belowThreshold, belowRatio, knee;
        float maxGain, amount, preGain, postGain;
        float inputDb, expectedOutputDb;
    };
    // At 4:1 an input 10 dB over the threshold keeps 10 / 4 = 2.5 dB of it, giving -17.5. Below
    // the lower threshold the distance is divided likewise: 20 dB under at 2:1 becomes 10, giving
    // -50. At the knee centre the cut is (1 - 1/4) · 5² / (2 · 10) = 0.9375 dB. Half the amount
    // halves a 7.5 dB cut to 3.75. The pre gain lifts -30 to -18, which the infinite ratio then
    // holds at -20.
    const Case cases[] = {
        {"above 4:1", -20, 4, -40, 1, 0, 36, 1, 0, 0, -10, -17.5f},
        {"above infinite holds the threshold", -20, 100.2f, -40, 1, 0, 36, 1, 0, 0, -10, -20},
        {"above 1:2 expands", -20, 0.5f, -40, 1, 0, 36, 1, 0, 0, -10, 0},
        {"below 2:1 lifts", -20, 1, -40, 2, 0, 36, 1, 0, 0, -60, -50},
        {"below 1:2 pushes down", -20, 1, -40, 0.5f, 0, 36, 1, 0, 0, -60, -80},
        {"between the thresholds", -20, 4, -40, 2, 0, 36, 1, 0, 0, -30, -30},
        {"soft knee centre", -20, 4, -40, 1, 10, 36, 1, 0, 0, -20, -20.9375f},
        {"max gain 1.0 allows 1 dB", -20, 1, -40, 100.2f, 0, 1, 1, 0, 0, -60, -59},
        {"below -120 dBFS is left alone", -20, 1, -40, 2, 0, 36, 1, 0, 0, -130, -130},
        {"amount scales the change", -20, 4, -40, 1, 0, 36, 0.5f, 0, 0, -10, -13.75f},
        {"pre gain feeds the detector", -20, 100.2f, -40, 1, 0, 36, 1, 12, 0, -30, -20},
        {"post gain after the dynamics", -20, 100.2f, -40, 1, 0, 36, 1, 0, -6, -10, -26},
        {"amount 0: no dynamics, 0 dB gains", -20, 4, -40, 1, 0, 36, 0, 12, 12, -10, -10},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto d = makeInstant();
        set (*d, "paramAboveThreshold", c.aboveThreshold);
        set (*d, "paramAboveRatio", c.aboveRatio);
        set (*d, "paramBelowThreshold", c.belowThreshold);
        set (*d, "paramBelowRatio", c.belowRatio);
        set (*d, "paramKnee", c.knee);
        set (*d, "paramMaxGain", c.maxGain);
        set (*d, "paramAmountFactor", c.amount);
        set (*d, "paramPreGain", c.preGain);
        set (*d, "paramPostGain", c.postGain);
        d->reset(); // start on the targets

        auto buffer = constant (4, 64, fromDecibels (c.inputDb));
        process (*d, buffer);
        EXPECT_NEAR (toDecibels (buffer.getSample (0, 63)), c.expectedOutputDb, 0.01f);
        EXPECT_EQ (buffer.getSample (1, 63), buffer.getSample (0, 63));

        // The reduction channels carry 1 / applied dynamics factor, 1 when none.
        const float dynamicsDb = c.expectedOutputDb - c.inputDb - (c.amount * (c.preGain + c.postGain));
        // Pre and post gain are scaled by the amount and are not part of the reduction signal, so
        // they are subtracted first. With 12 dB of pre gain, -20 + 30 - 12 leaves -2 dB for the
        // dynamics.
        EXPECT_NEAR (toDecibels (1.0f / buffer.getSample (2, 63)), dynamicsDb, 0.01f);
        EXPECT_EQ (buffer.getSample (3, 63), buffer.getSample (2, 63));
    }
}

// The smoother closes half of the remaining distance per attack time, so after n samples the gain
// is 1 - 0.5^(n / 480) for 10 ms at 48 kHz. Index 479 is the 480th sample, hence exactly half.
TEST (DoubleDynamics, VeskModeSmoothsTheGainFromZeroAfterReset)
{
    DoubleDynamics d;
    set (d, "paramAttack", 10.0f);
    d.prepareToPlay (sampleRate, blockSize);

    // Between the default thresholds the computed gain is 1; the output rises
    // from silence and is halfway after the attack time.
    const float x = fromDecibels (-10.0f);
    auto buffer = constant (2, 2000, x);
    process (d, buffer);
    EXPECT_NEAR (buffer.getSample (0, 479), 0.5f * x, 1.0e-5f);
    for (const int i : {100, 959, 1999})
        EXPECT_NEAR (buffer.getSample (0, i), x * (1.0f - std::pow (0.5f, (float) (i + 1) / 480.0f)), 1.0e-5f);

    // The time factor scales attack and release.
    set (d, "paramTimeFactor", 2.0f);
    // Puts the gain back at 0 so the rise can be timed again; 10 ms times 2 is 960 samples, which
    // makes index 959 the halfway point.
    d.reset();
    buffer = constant (2, 960, x);
    process (d, buffer);
    EXPECT_NEAR (buffer.getSample (0, 959), 0.5f * x, 1.0e-5f);
}

TEST (DoubleDynamics, AJumpPlaysAsAfterLongSilence)
{
    // Smoothed gain (the default time mode) and a curve that compresses the loud
    // part, so that both the detector and the smoother carry history.
    auto make = []
    {
        auto d = std::make_unique<DoubleDynamics>();
        set (*d, "paramAboveThreshold", -20.0f);
        set (*d, "paramAboveRatio", 4.0f);
        set (*d, "paramAttack", 10.0f);
        set (*d, "paramRelease", 80.0f);
        d->prepareToPlay (sampleRate, blockSize);
        return d;
    };
    // The channels differ in level, and both peaks lie above the -20 dB threshold, so the
    // compressor is working during the comparison.
    juce::AudioBuffer<float> signal (2, 4800);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample (ch, i, (ch == 0 ? 0.5f : 0.3f) * (float) std::sin (0.05 * i));

    // The reference is a processor that has run through one second of silence, long enough for its
    // detector and its smoothed gain to settle.
    auto settled = make();
    auto silence = constant (2, 48000, 0.0f);
    process (*settled, silence);
    auto reference = signal;
    process (*settled, reference);

    // After a reset (as a prepare leaves it: the gain at 0), and straight after loud
    // input with no reset at all.
    for (const bool afterReset : {true, false})
    {
        auto d = make();
        auto loud = constant (2, 4800, 0.9f);
        process (*d, loud);
        if (afterReset)
            d->reset();
        // The jump has to come after the loud input and the optional reset, since it is what must
        // replace the state either of them leaves behind.
        d->jumpToParameters();
        auto out = signal;
        process (*d, out);
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (out.getSample (ch, i) - reference.getSample (ch, i)));
        // After silence the smoother's float recursion stops short of a gain of 1 (by
        // about 2e-5 at a 10 ms attack); a gain left at 0 or at the loud input's differs
        // by the signal itself.
        EXPECT_LE (largest, 1.0e-4f) << (afterReset ? "after a reset" : "after loud input");
    }
}

TEST (DoubleDynamics, AbletonModeShapesTheDetectorAndSwitchesThePeakFollowerOff)
{
    DoubleDynamics d;
    const int pfAttack = parameter (d, "paramPFAttack").getParameterIndex();
    const int pfRelease = parameter (d, "paramPFRelease").getParameterIndex();
    EXPECT_TRUE (d.isParameterActive (pfAttack));

    set (d, "paramTimeParamMode", (float) DoubleDynamics::timeModeAbleton);
    EXPECT_FALSE (d.isParameterActive (pfAttack));
    EXPECT_FALSE (d.isParameterActive (pfRelease));

    // 1:2 below a 0 dB threshold gives the gain 1 / sqrt(level), so the output
    // shows the detector: attack 100 ms × 0.075 halves the way in 7.5 ms.
    set (d, "paramAttack", 100.0f);
    set (d, "paramRelease", 100.0f);
    set (d, "paramAboveRatio", 1.0f);
    set (d, "paramBelowThreshold", 0.0f);
    set (d, "paramBelowRatio", 2.0f);
    d.prepareToPlay (sampleRate, blockSize);

    const float x = 0.1f;
    // 360 samples are 7.5 ms, so the detector has reached 0.05, half of x. The gain is then 1 /
    // sqrt (0.05) = 4.47 and the output about 0.447.
    auto buffer = constant (2, 360, x);
    process (d, buffer);
    EXPECT_NEAR (buffer.getSample (0, 359), x / std::sqrt (0.5f * x), 1.0e-3f);

    set (d, "paramTimeParamMode", (float) DoubleDynamics::timeModeVesk);
    EXPECT_TRUE (d.isParameterActive (pfAttack));
    EXPECT_TRUE (d.isParameterActive (pfRelease));
}

TEST (DoubleDynamics, RmsDetectorSettlesAtTheSineRms)
{
    DoubleDynamics d;
    set (d, "paramEnvelopeMode", (float) DoubleDynamics::envelopeRms);
    // Equal attack and release let the averaging settle at the true mean; with unequal times it
    // would lean towards the peaks or the dips. The zero gain times below keep the smoother out of
    // the result.
    set (d, "paramPFAttack", 100.0f);
    set (d, "paramPFRelease", 100.0f);
    set (d, "paramAttack", 0.0f);
    set (d, "paramRelease", 0.0f);
    set (d, "paramAboveThreshold", -20.0f);
    set (d, "paramAboveRatio", 100.2f);
    d.prepareToPlay (sampleRate, blockSize);

    // Held at -20 dB by an infinite ratio: the output peak is 0.1 / 0.7071.
    juce::AudioBuffer<float> buffer (4, 48000);
    kelotest::fillSine (buffer, sampleRate, 100.0);
    process (d, buffer);
    // Only the last 100 ms is measured, ten whole cycles at 100 Hz, after 900 ms of settling.
    EXPECT_NEAR (buffer.getMagnitude (0, 43200, 4800), 0.1f / std::sqrt (0.5f), 0.001f);
}

TEST (DoubleDynamics, GainChangesGlideWithoutClick)
{
    DoubleDynamics d;
    set (d, "paramPreGain", -24.0f);
    d.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> sine (4, 4800);
    kelotest::fillSine (sine, sampleRate, 1000.0);
    // 4800 samples hold exactly 100 cycles of 1 kHz, so the second pass continues the first
    // without a phase jump, and a step can only come from the gain.
    juce::AudioBuffer<float> warmUp (sine);
    process (d, warmUp);

    set (d, "paramPreGain", 24.0f);
    process (d, sine);
    // The steepest step of a unit sine at the final gain: 15.85 · 0.1309 = 2.07 per sample. A gain
    // that jumped by 48 dB at once could exceed this, while a glide stays within the 5 % margin.
    const float settledStep = fromDecibels (24.0f) * (float) (juce::MathConstants<double>::twoPi * 1000.0 / sampleRate);
    EXPECT_LT (kelotest::largestStep (sine, 0), 1.05f * settledStep);
    EXPECT_NEAR (sine.getMagnitude (0, 2400, 2400), fromDecibels (24.0f), 1.0e-3f);
}

TEST (DoubleDynamics, OutputDoesNotDependOnBlockSize)
{
    // A factory is passed because every run needs a fresh processor with no history. Both ratios
    // and the knee are set so that the whole curve is in use, and four channels bring the
    // reduction signal into the comparison.
    expectBlockSizeIndependent ([]
                                {
        auto d = std::make_unique<DoubleDynamics>();
        set (*d, "paramAboveThreshold", -20.0f);
        set (*d, "paramAboveRatio", 4.0f);
        set (*d, "paramBelowRatio", 2.0f);
        set (*d, "paramKnee", 6.0f);
        return d; },
                                4);
}

TEST (DoubleDynamics, ProcessingAllocatesNothing)
{
    DoubleDynamics d;
    auto& bypass = parameter (d, "paramBypass");
    auto& envelopeMode = parameter (d, "paramEnvelopeMode");
    auto& preGain = parameter (d, "paramPreGain");
    auto& timeMode = parameter (d, "paramTimeParamMode");
    // The modes flip every 50 and every 70 blocks, so the 200 blocks meet all four pairings, each
    // of them partly with bypass off. The pre gain moves on every block, which keeps its glide
    // running.
    EXPECT_EQ (allocationsWhileProcessing (d, 4, [&] (int b)
                                           {
                   toggleBypass (bypass, b);
                   set (preGain, (float) (b % 9));
                   set (timeMode, (float) ((b / 50) % 2));
                   set (envelopeMode, (float) ((b / 70) % 2)); }),
               0u);
}
