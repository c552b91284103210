/*
 * Compares the compressor and expander with gains worked out by hand or in double precision, then
 * checks timing, metering, mix, make-up gain, bypass and reads from a second thread. Most tests
 * build on two helpers: one removes the attack, release and detector times, so that gain follows
 * level within the sample, and the other feeds a constant 1 as main input with a separate key, so
 * that the output is the gain itself. Settings are made through parameters and take effect in the
 * next processed block; calling reset first skips the glides of gain and mix.
 */
#include "dsp/Compressor.h"

#include "EffectTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using zufx::Compressor;
using namespace fxtest;

namespace
{
// A compressor whose smoothed gain follows the computed gain within the sample
// and whose detector is the plain rectified input.
std::unique_ptr<Compressor> makeInstant (int flags)
{
    auto c = std::make_unique<Compressor> (flags);
    set (*c, "attack", 0.0f);
    set (*c, "release", 0.0f);
    set (*c, "pf_release", 0.0f);
    // Follows the zero times, so that processing starts out with them. Callers set threshold,
    // ratio and the rest afterwards, and the next block picks these up.
    c->prepareToPlay (sampleRate, blockSize);
    return c;
}

// Main input 1.0 on channels 0/1, side-chain level on 2/3: the output is the applied gain.
juce::AudioBuffer<float> keyed (int numSamples, float sideChainLevel)
{
    auto b = constant (4, numSamples, 1.0f);
    juce::FloatVectorOperations::fill (b.getWritePointer (2), sideChainLevel, numSamples);
    juce::FloatVectorOperations::fill (b.getWritePointer (3), sideChainLevel, numSamples);
    return b;
}
} // namespace

TEST (Compressor, StaticGainOfCompressorAndExpander)
{
    struct Case
    {
        const char* what;
        int flags;
        float threshold, ratio, knee, levelDb, expectedGainDb;
    };
    const int key = Compressor::flagSidechain;
    const int keyedExpander = Compressor::flagSidechain | Compressor::flagExpander;
    // The slope is 1 / ratio - 1 for the compressor and ratio - 1 for the expander. Ten dB over at
    // ratio 4 gives 10 * -0.75 = -7.5 dB, and ten dB under in the expander gives 10 * 3 = 30 dB of
    // reduction. At the centre of a 10 dB knee the gain is 5 * 5 * slope / (2 * 10), which is
    // -0.9375 dB, or -3.75 dB in the expander. Ratio 1 has slope 0 and changes nothing, inside the
    // knee or out.
    const Case cases[] = {
        {"above threshold", key, -20.0f, 4.0f, 0.0f, -10.0f, -7.5f},
        {"below threshold", key, -20.0f, 4.0f, 0.0f, -30.0f, 0.0f},
        {"knee centre", key, -20.0f, 4.0f, 10.0f, -20.0f, -0.9375f},
        {"ratio 1 inside knee", key, -20.0f, 1.0f, 20.0f, -15.0f, 0.0f},
        {"expander below", keyedExpander, -20.0f, 4.0f, 0.0f, -30.0f, -30.0f},
        {"expander above", keyedExpander, -20.0f, 4.0f, 0.0f, -10.0f, 0.0f},
        {"expander knee centre", keyedExpander, -20.0f, 4.0f, 10.0f, -20.0f, -3.75f},
        {"expander ratio 1", keyedExpander, -20.0f, 1.0f, 20.0f, -30.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto comp = makeInstant (c.flags);
        set (*comp, "threshold", c.threshold);
        set (*comp, "ratio", c.ratio);
        set (*comp, "knee", c.knee);

        auto buffer = keyed (64, fromDecibels (c.levelDb));
        process (*comp, buffer);
        EXPECT_NEAR (toDecibels (buffer.getSample (0, 63)), c.expectedGainDb, 0.01f);
        EXPECT_NEAR (toDecibels (buffer.getSample (1, 63)), c.expectedGainDb, 0.01f);

        // The view's curve agrees with what was applied.
        EXPECT_NEAR (toDecibels (comp->getChannelState (0).computeGain (fromDecibels (c.levelDb))), c.expectedGainDb, 0.01f);
    }
}

// The curve against a double-precision computation of its formula, over every
// level from -140 dB to +20 dB: in blocks (the vector path) and one level at a
// time, within two steps of a float.
TEST (Compressor, CurveAgreesWithItsFormulaInDoublePrecision)
{
    struct Case
    {
        const char* what;
        bool expander;
        float threshold, ratio, knee;
    };
    const Case cases[] = {
        {"compressor, soft knee", false, -20.0f, 4.0f, 6.0f},
        {"compressor, widest knee, lowest threshold", false, -80.0f, 50.0f, 100.0f},
        {"compressor, hard knee", false, 0.0f, 1.5f, 0.0f},
        {"expander, soft knee", true, -40.0f, 3.0f, 12.0f},
        {"expander, steep, hard knee", true, -10.0f, 50.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto linear = [] (double dB)
        { return (float) std::pow (10.0, dB / 20.0); };
        // Filled in by hand without a processor, so the derived fields must agree with the dB
        // values: the reciprocals, and the knee bounds as linear levels. A 6 dB knee around -20 dB
        // reaches from -23 to -17 dB.
        Compressor::GainComputer curve;
        curve.expander = c.expander;
        curve.thresholdDecibels = c.threshold;
        curve.thresholdLinear = linear (c.threshold);
        curve.thresholdReciprocal = 1.0f / curve.thresholdLinear;
        curve.ratio = c.ratio;
        curve.ratioReciprocal = 1.0f / c.ratio;
        curve.kneeDecibels = c.knee;
        curve.lowerKneeBound = linear (c.threshold - c.knee * 0.5);
        curve.upperKneeBound = linear (c.threshold + c.knee * 0.5);

        auto expected = [&] (float d) -> double
        {
            // The slope as the curve holds it, in single precision: a steep
            // slope magnifies its rounding.
            const double slope = c.expander ? c.ratio - 1.0f : curve.ratioReciprocal - 1.0f;
            // The side that stays at unity comes first. With a hard knee both bounds are equal, so
            // each level leaves by this test or the next and the division by the knee further down
            // is not reached with 0.
            if (c.expander ? d >= curve.upperKneeBound : d <= curve.lowerKneeBound)
                return 1.0;
            // A power of the linear ratio is the straight line in dB: 10 dB over is 3.162, and
            // 3.162 to the power -0.75 is 0.4217, or -7.5 dB.
            if (c.expander ? d <= curve.lowerKneeBound : d >= curve.upperKneeBound)
                return std::pow ((double) (d * curve.thresholdReciprocal), slope);  // the ratio to the threshold in single precision too
            // The floor shows with the widest knee, which starts at -130 dB. From there up to -100
            // dB the gain stays at one value: k is 50 - 20 = 30, and 900 * -0.98 / 200 is -4.41
            // dB.
            const double level = std::max (-100.0, 20.0 * std::log10 ((double) d)); // levels floored at -100 dB
            // The distance into the knee from its unity end: 0 there and the whole knee at the
            // other end, where the gain becomes slope * knee / 2 and meets the straight line.
            const double k = c.knee * 0.5 + (c.expander ? -1.0 : 1.0) * (level - c.threshold);
            const double dB = k * k * (c.expander ? -slope : slope) / (2.0 * c.knee);
            // A reduction of 100 dB or more within the knee counts as full silence.
            return dB > -100.0 ? std::pow (10.0, dB / 20.0) : 0.0;
        };

        std::vector<float> levels, gains;
        // Works in whole tenths of a dB, so that no rounding builds up along the way. The 1601
        // levels are an odd number and leave a remainder after any even vector width.
        for (int tenths = -1400; tenths <= 200; ++tenths)
            levels.push_back (linear (tenths / 10.0));
        gains.resize (levels.size());
        curve.computeGains (levels.data(), gains.data(), (int) levels.size());

        for (size_t i = 0; i < levels.size(); ++i)
        {
            const double want = expected (levels[i]);
            // The relative part is about two steps of a float. The small absolute part covers
            // gains that single precision can hold only coarsely or as 0, as the steep expander
            // gives at low levels.
            const double tolerance = 2.4e-7 * want + 1.0e-37;
            ASSERT_NEAR (gains[i], want, tolerance) << "at " << 20.0 * std::log10 (levels[i]) << " dB";
            ASSERT_NEAR (curve.computeGain (levels[i]), want, tolerance) << "at " << 20.0 * std::log10 (levels[i]) << " dB";
        }
    }
}

TEST (Compressor, ExactSilenceClosesTheExpanderOnly)
{
    for (const bool expander : {false, true})
    {
        SCOPED_TRACE (expander ? "expander" : "compressor");
        auto comp = makeInstant (Compressor::flagSidechain | (expander ? Compressor::flagExpander : 0));
        // With ratio 1 the curve leaves audible levels at unity, so the 0 expected from the
        // expander can only come from its handling of a key that is exactly 0.
        set (*comp, "ratio", 1.0f);
        auto buffer = keyed (16, 0.0f);
        process (*comp, buffer);
        EXPECT_EQ (buffer.getSample (0, 15), expander ? 0.0f : 1.0f);
    }
}

TEST (Compressor, AttackReleaseAndPeakFollowerHalveTheDistanceInTheirTimes)
{
    Compressor comp (Compressor::flagSidechain);
    set (comp, "threshold", -20.0f);
    set (comp, "ratio", 4.0f);
    set (comp, "attack", 10.0f);
    set (comp, "release", 100.0f);
    set (comp, "pf_release", 0.0f);
    comp.prepareToPlay (sampleRate, blockSize);

    // About 0.4217, the -7.5 dB of 10 dB over at ratio 4. The 10 ms attack is 480 samples, so the
    // gain should then stand halfway from 1, near 0.711.
    const float target = fromDecibels (-7.5f);
    auto loud = keyed (480, fromDecibels (-10.0f));
    process (comp, loud);
    // Sample 479 has seen 480 steps: half the way from 1 to the target.
    EXPECT_NEAR (loud.getSample (0, 479), 1.0f - 0.5f * (1.0f - target), 1.0e-4f);

    // Settle, then release to unity over silence.
    auto settle = keyed (48000, fromDecibels (-10.0f));
    process (comp, settle);
    const float settled = settle.getSample (0, 47999);
    ASSERT_NEAR (settled, target, 1.0e-4f);
    // 100 ms, one release time. The peak follower's release is still 0, so the detector drops at
    // once and only the smoothing of the gain is measured.
    auto quiet = keyed (4800, 0.0f);
    process (comp, quiet);
    EXPECT_NEAR (quiet.getSample (0, 4799), settled + 0.5f * (1.0f - settled), 1.0e-4f);

    // The peak follower falls with "pf_release": half the level after 20 ms.
    set (comp, "pf_release", 20.0f);
    // Brings the detector back up to the level, 0.3162, before the 960 samples of silence, which
    // are 20 ms, halve it to 0.1581.
    auto again = keyed (4800, fromDecibels (-10.0f));
    process (comp, again);
    auto silent = keyed (960, 0.0f);
    process (comp, silent);
    EXPECT_NEAR (comp.getChannelState (0).detectorLevel, 0.5f * fromDecibels (-10.0f), 1.0e-4f);
    EXPECT_NEAR (comp.getChannelState (1).detectorLevel, 0.5f * fromDecibels (-10.0f), 1.0e-4f);
}

TEST (Compressor, SideChainDebugAndGainReductionOutput)
{
    auto comp = makeInstant (Compressor::flagSidechain | Compressor::flagGainReductionOutput);
    set (*comp, "threshold", -20.0f);
    set (*comp, "ratio", 4.0f);
    set (*comp, "sidechainDebug", 1.0f);

    juce::AudioBuffer<float> buffer (4, 256);
    kelotest::fillSine (buffer, sampleRate, 440.0);
    // One side-chain signal goes to both key channels, so the two reduction channels must agree.
    juce::AudioBuffer<float> side (1, 256);
    kelotest::fillSine (side, sampleRate, 97.0, 0.9f);
    buffer.copyFrom (2, 0, side, 0, 0, 256);
    buffer.copyFrom (3, 0, side, 0, 0, 256);
    // A copy of its own, since the buffer is processed in place and the left channel is compared
    // with its input later.
    const juce::AudioBuffer<float> input (buffer);

    process (*comp, buffer);

    for (int i = 0; i < 256; ++i)
    {
        // With a detector release of 0 the detector is the plain absolute value, so the gain can
        // be computed sample by sample from the key.
        const float d = std::abs (side.getSample (0, i));
        const float expectedGain = comp->getChannelState (0).computeGain (d);
        // Right carries the side-chain itself; left is still compressed.
        EXPECT_EQ (buffer.getSample (1, i), side.getSample (0, i));
        EXPECT_NEAR (buffer.getSample (0, i), input.getSample (0, i) * expectedGain, 1.0e-6f);
        // Reduction channels: 1 / applied gain, 1 while nothing is reduced.
        EXPECT_NEAR (buffer.getSample (2, i), 1.0f / expectedGain, 1.0e-4f * (1.0f / expectedGain));
        EXPECT_NEAR (buffer.getSample (3, i), buffer.getSample (2, i), 1.0e-6f);
        if (d <= fromDecibels (-20.0f))
        {
            EXPECT_EQ (buffer.getSample (2, i), 1.0f);
        }
    }
    // Makes sure real reduction was seen. 256 samples hold just over half a period of 97 Hz, so
    // the key passes its peak near sample 124.
    EXPECT_GT (buffer.getMagnitude (2, 0, 256), 2.0f);

    EXPECT_EQ (comp->getInputName (0), "Main input");
    EXPECT_EQ (comp->getInputName (2), "Sidechain input");
    EXPECT_EQ (comp->getOutputName (0), "Main output");
    EXPECT_EQ (comp->getOutputName (2), "GR meter output");
}

TEST (Compressor, MixAndMakeUpGain)
{
    auto comp = makeInstant (Compressor::flagMix);
    set (*comp, "threshold", -40.0f);
    set (*comp, "ratio", 10.0f);
    set (*comp, "mix", 0.0f);
    comp->reset(); // no glide: start on the new targets

    juce::AudioBuffer<float> buffer (2, 1024);
    kelotest::fillSine (buffer, sampleRate, 440.0);
    const juce::AudioBuffer<float> input (buffer);
    process (*comp, buffer);
    // At mix 0 the output must equal the input bit for bit, although the settings would compress
    // it strongly.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));

    // +6 dB with mix 0.5: half the made-up processed signal plus half the dry.
    set (*comp, "ratio", 1.0f);
    set (*comp, "gain", 6.0f);
    set (*comp, "mix", 0.5f);
    comp->reset();
    buffer.makeCopyOf (input);
    process (*comp, buffer);
    const float makeUp = fromDecibels (6.0f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), 0.5f * input.getSample (0, i) * makeUp + 0.5f * input.getSample (0, i), 1.0e-5f);
}

TEST (Compressor, MakeUpGainGlidesLinearlyWithoutClick)
{
    auto comp = makeInstant (0);
    set (*comp, "ratio", 1.0f);

    auto dc = constant (2, 1000, 0.01f);
    set (*comp, "gain", 20.0f);
    process (*comp, dc);
    // 20 dB is a factor of 10, reached in 480 equal steps of the linear gain, not of the dB value.
    // Sample i has made i + 1 steps: sample 0 holds 0.01 * (1 + 9 / 480) and sample 479 holds 0.1.
    for (int i = 0; i < 480; ++i)
        ASSERT_NEAR (dc.getSample (0, i), 0.01f * (1.0f + 9.0f * (float) (i + 1) / 480.0f), 1.0e-6f);
    EXPECT_NEAR (dc.getSample (0, 600), 0.1f, 1.0e-6f);

    // A second change during the ramp restarts it from the value reached.
    set (*comp, "gain", 0.0f);
    // Half a glide down from 10 towards 1, so the next change starts near a gain of 5.5 and takes
    // a full 480 samples from there.
    auto part = constant (2, 240, 0.01f);
    process (*comp, part);
    const float reached = part.getSample (0, 239);
    set (*comp, "gain", 20.0f);
    auto rest = constant (2, 480, 0.01f);
    process (*comp, rest);
    EXPECT_NEAR (rest.getSample (0, 0), reached + (0.1f - reached) / 480.0f, 1.0e-6f);
    EXPECT_NEAR (rest.getSample (0, 479), 0.1f, 1.0e-6f);

    // A full-scale 1 kHz sine jumping from -30 to +30 dB: no step larger than the
    // settled output's own largest step.
    set (*comp, "gain", -30.0f);
    comp->reset();
    juce::AudioBuffer<float> sine (2, 4800);
    kelotest::fillSine (sine, sampleRate, 1000.0);
    // Settles the compressor at -30 dB. The 4800 samples are 100 whole periods of 1 kHz, so the
    // same sine can follow without a break in its phase.
    juce::AudioBuffer<float> before (sine);
    process (*comp, before);
    set (*comp, "gain", 30.0f);
    process (*comp, sine);
    // The largest step of the settled sine, 31.62 * 0.1309, or about 4.14.
    const float settledStep = fromDecibels (30.0f) * (float) (juce::MathConstants<double>::twoPi * 1000.0 / sampleRate);
    EXPECT_LT (kelotest::largestStep (sine, 0), 1.05f * settledStep);
}

TEST (Compressor, OwnBypassRoles)
{
    const int flags = Compressor::flagSidechain | Compressor::flagGainReductionOutput | Compressor::flagOwnBypass | Compressor::flagMix;

    // In the suite, "bypass" drives the base's cross-fade and ramps the mix to 0.
    {
        Compressor comp (flags, Compressor::OwnBypassRole::replacesBaseBypass);
        EXPECT_EQ (comp.getBypassParameter()->getParameterID(), "bypass");
        set (comp, "threshold", -40.0f);
        set (comp, "attack", 0.0f);
        set (comp, "pf_release", 0.0f);
        comp.prepareToPlay (sampleRate, blockSize);
        auto buffer = keyed (480, 0.5f);
        // Runs one block with reduction first, so that the meter has something to drop once the
        // bypass is switched on.
        process (comp, buffer);
        set (comp, "bypass", 1.0f);
        auto fading = keyed (480, 0.5f);
        process (comp, fading);
        // No reduction shown while bypassing: the wet part of the meter channel is 1.
        const float e = 11.0f / 480.0f;
        EXPECT_NEAR (fading.getSample (2, 10), 0.5f * e + (1.0f - e), 1.0e-6f);
        // The fade ended with the previous block, so the main input of 1 now comes through
        // unchanged.
        auto after = keyed (64, 0.5f);
        process (comp, after);
        EXPECT_TRUE (comp.isSettledInBypass());
        EXPECT_EQ (after.getSample (0, 63), 1.0f);
    }

    // In the single-module products, "bypass" only ramps the mix to 0 and
    // "paramBypass" keeps the cross-fade.
    {
        Compressor comp (flags, Compressor::OwnBypassRole::mixAndMeterOnly);
        EXPECT_EQ (comp.getBypassParameter()->getParameterID(), "paramBypass");
        set (comp, "threshold", -40.0f);
        set (comp, "attack", 0.0f);
        set (comp, "pf_release", 0.0f);
        comp.prepareToPlay (sampleRate, blockSize);
        // Set after prepareToPlay, so the mix glides from its old value to 0 instead of starting
        // there.
        set (comp, "bypass", 1.0f);
        auto buffer = keyed (480, 0.5f);
        process (comp, buffer);
        // This state belongs to the cross-fade, which follows "paramBypass" here, and that was
        // left alone.
        EXPECT_FALSE (comp.isSettledInBypass());
        EXPECT_EQ (buffer.getSample (0, 479), 1.0f); // mix reached 0: dry
        // The meter shows no reduction from the first sample on, while the mix still has its whole
        // glide ahead.
        EXPECT_EQ (buffer.getSample (2, 0), 1.0f);
        // Sample 239 lies halfway down the mix: half the dry 1 and half the compressed signal.
        EXPECT_NEAR (buffer.getSample (0, 239), 0.5f + 0.5f * comp.getChannelState (0).computeGain (0.5f), 1.0e-2f);
    }
}

TEST (Compressor, ViewReadsWholeSettingsWhileTheAudioThreadRefreshesThem)
{
    auto comp = makeInstant (0);
    set (*comp, "ratio", 4.0f);

    // The gains at level 0.5 that the four settings used below give.
    std::vector<float> valid;
    for (const float threshold : {-20.0f, -60.0f})
        for (const float knee : {0.0f, 30.0f})
        {
            set (*comp, "threshold", threshold);
            set (*comp, "knee", knee);
            // One processed sample is enough to carry the new settings over to the curve that
            // computeGain reads.
            juce::AudioBuffer<float> one (2, 1);
            one.clear();
            process (*comp, one);
            valid.push_back (comp->getChannelState (0).computeGain (0.5f));
        }

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, bad{0};
    // Starts while the last of the four settings is in force, so its first reads are covered too.
    // Gains are compared exactly: a curve put together from two settings, such as a new threshold
    // with old knee bounds, would give a value outside the list.
    std::thread view ([&]
                      {
        while (! done.load())
        {
            const float g = comp->getChannelState (0).computeGain (0.5f);
            if (std::none_of (valid.begin(), valid.end(), [g] (float v) { return v == g; }))
                ++bad;
            ++reads;
        } });

    juce::AudioBuffer<float> buffer (2, 32);
    // Goes past 4000 blocks if the reader got going late, so that at least 100 reads overlap with
    // the refreshes.
    for (int block = 0; block < 4000 || reads.load() < 100; ++block)
    {
        // The threshold changes with a period of 2 and the knee with a period of 3, so six blocks
        // go through the four combinations.
        set (*comp, "threshold", block % 2 == 0 ? -20.0f : -60.0f);
        set (*comp, "knee", block % 3 == 0 ? 0.0f : 30.0f);
        buffer.clear();
        process (*comp, buffer);
    }
    done = true;
    // Joined before bad is read and before the compressor that the thread uses is destroyed.
    view.join();
    EXPECT_EQ (bad.load(), 0);
}

TEST (Compressor, OutputDoesNotDependOnBlockSize)
{
    expectBlockSizeIndependent ([]
                                {
        // Made afresh by the factory, so no state passes from one instance to the next. The four
        // channels are the main pair and the key pair, which also carries the reduction out.
        auto c = std::make_unique<Compressor> (Compressor::flagSidechain | Compressor::flagGainReductionOutput | Compressor::flagMix);
        set (*c, "threshold", -30.0f);
        set (*c, "knee", 12.0f);
        return c; },
                                4);
}

TEST (Compressor, ProcessingAllocatesNothing)
{
    Compressor comp (Compressor::flagSidechain | Compressor::flagGainReductionOutput | Compressor::flagMix | Compressor::flagOwnBypass);
    auto& bypassParameter = parameter (comp, "bypass");
    auto& gainParameter = parameter (comp, "gain");
    auto& mixParameter = parameter (comp, "mix");
    auto& thresholdParameter = parameter (comp, "threshold");
    // The bypass changes over every 30 blocks, on from 30 and off again from 60, so fades in both
    // directions are counted. Gain, mix and threshold move with each block, and mix takes both of
    // its ends, 0 and 1.
    EXPECT_EQ (allocationsWhileProcessing (comp, 4, [&] (int b)
                                           {
                   if (b % 30 == 0)
                       set (bypassParameter, (b / 30) % 2 == 1 ? 1.0f : 0.0f);
                   set (gainParameter, (float) (b % 7));
                   set (mixParameter, (float) (b % 5) / 4.0f);
                   set (thresholdParameter, -10.0f - (float) (b % 30)); }),
               0u);
}
