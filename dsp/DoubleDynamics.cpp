/*
 * Measures the level of the stereo input, turns it into a gain through a curve with one threshold
 * for loud and one for quiet levels, and multiplies both channels by that gain. Pre gain comes
 * before the detector and post gain after everything else. The work goes in runs of 32 samples,
 * with the detector always one run ahead of the gain smoother; both states carry over from block
 * to block. The wet mix and the amount factor are folded into the gains themselves, so no dry copy
 * is kept. Parameter callbacks, resets and processing share the states and ramps under one mutex.
 */
#include "dsp/DoubleDynamics.h"

#include "dsp/Logarithms.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/VectorOps.h"

#include <algorithm>
#include <limits>

namespace zufx
{
namespace
{
// The static curve for one block, in plain values.
struct Curve
{
    // Ratios are held as reciprocals, so that an infinite ratio is simply 0 and a ratio of 1 makes
    // its half of the curve vanish.
    float aboveThreshold, aboveRatioReciprocal, belowThreshold, belowRatioReciprocal;
    float knee, ceiling;

    // Ratios above 100.1 count as infinite, the same limit ratioToText() uses for showing the
    // infinity sign.
    static float reciprocal (float ratio) noexcept { return ratio > 100.1f ? 0.0f : 1.0f / ratio; }

    // The gain in dB before the amount factor, for a level L in dB. Every
    // segment is worked out and one picked, so that a loop over it vectorises.
    float gainDecibels (float level) const noexcept
    {
        const float halfKnee = knee * 0.5f;

        const float aboveKnee = halfKnee + level - aboveThreshold;
        // The parabola that joins the flat part to the line. With a threshold of -6, a ratio of 4
        // and a knee of 6, a level of -6 gives -0.75 * 9 / 12, about -0.56 dB. A knee of 0 divides
        // by zero here, but the tests below then pick the flat part or the line for every finite
        // level.
        const float aboveCurve = (aboveRatioReciprocal - 1.0f) * aboveKnee * aboveKnee / (2.0f * knee);
        // With a threshold of -6 dB and a ratio of 4, a level of 0 dB gives -0.75 * 6 = -4.5 dB.
        const float aboveLine = (aboveRatioReciprocal - 1.0f) * (level - aboveThreshold);
        const float above = level <= aboveThreshold - halfKnee ? 0.0f
                                                               : (level >= aboveThreshold + halfKnee ? aboveLine : aboveCurve);

        const float belowKnee = halfKnee + belowThreshold - level;
        const float belowCurve = (belowRatioReciprocal - 1.0f) * belowKnee * belowKnee / (2.0f * knee);
        // Mirrors the upper line, measuring the distance down from the threshold. For a threshold
        // of -24 and a level of -34, a ratio of 2 gives -5 and a ratio of 0.5 gives 10.
        const float belowLine = (belowRatioReciprocal - 1.0f) * (belowThreshold - level);
        const float below = level >= belowThreshold + halfKnee ? 0.0f
                                                               : (level <= belowThreshold - halfKnee ? belowLine : belowCurve);

        // The lower part is subtracted, so ratios above 1 lift quiet levels and ratios under 1
        // push them down: the -5 above becomes a boost of 5 dB, the 10 a cut of 10 dB. The ceiling
        // bounds the sum from above only; cuts are not limited.
        return std::min (ceiling, above - below);
    }
};

void applyRamp (LinearRamp<float>& ramp, float* left, float* right, int numSamples) noexcept
{
    // A settled ramp is one constant factor, and one close enough to 1 leaves the samples
    // untouched.
    if (!ramp.isSmoothing())
    {
        const float g = ramp.getTargetValue();
        if (approximatelyEqual (g, 1.0f))
            return;
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= g;
            right[i] *= g;
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn once per sample and used for both channels, so the ramp advances by numSamples and
        // the stereo balance holds.
        const float g = ramp.getNextValue();
        left[i] *= g;
        right[i] *= g;
    }
}
} // namespace

//==============================================================================
juce::String DoubleDynamics::ratioToText (float value, int)
{
    if (value > 100.1f)
        return infinitySign() + " : 1";
    if (value >= 1.0f)
        return juce::String (value, 3) + " : 1";
    // Ratios under 1 are shown the other way round: 0.5 reads "1 : 2.000".
    return "1 : " + juce::String (1.0f / value, 3);
}

float DoubleDynamics::ratioFromText (const juce::String& text)
{
    // Tested before the colon, since the infinity sign to the left of it is no number and would
    // end up as the fallback of 1.
    if (text.contains (infinitySign()) || text.contains ("inf"))
        return infiniteRatio;

    if (text.containsChar (':'))
    {
        const auto numerator = text.upToFirstOccurrenceOf (":", false, false).getFloatValue();
        const auto denominator = text.fromFirstOccurrenceOf (":", false, false).getFloatValue();
        // "4 : 1" gives 4 and "1 : 2" gives 0.5. A side that is missing, zero or negative gives
        // the neutral ratio 1, which also avoids dividing by zero.
        return numerator > 0.0f && denominator > 0.0f ? numerator / denominator : 1.0f;
    }

    const auto number = text.getFloatValue();
    return number > 0.0f ? number : 1.0f;
}

float DoubleDynamics::timeCoefficient (float milliseconds, double fs) noexcept
{
    return timeConstantCoefficient (milliseconds, fs, ln2SinglePrecision);
}

//==============================================================================
DoubleDynamics::DoubleDynamics()
    : ProcessorWithBypass (1, 2)
{
    createParameters();

    const auto parameters = getParameters();
    for (auto* p : parameters)
        p->addListener (this);

    // Replay every parameter once: sets the ramp targets and the peak-follower activity.
    for (int i = 0; i < parameters.size(); ++i)
        parameterValueChanged (i, 0.0f);
}

DoubleDynamics::~DoubleDynamics() = default;

void DoubleDynamics::createParameters()
{
    using juce::NormalisableRange;
    using PID = juce::ParameterID;

    // Adds each parameter as soon as it is made, so the order of the calls below is the order in
    // which they are registered.
    auto addFloat = [this] (const char* id, const char* name, NormalisableRange<float> range, float defaultValue,
                            const juce::AudioParameterFloatAttributes& attrs)
    {
        auto* p = new juce::AudioParameterFloat (PID (id, 1), name, range, defaultValue, attrs);
        addParameter (p);
        return p;
    };
    const NormalisableRange<float> gainRange (-24.0f, 24.0f, 0.0f, 1.0f);
    const NormalisableRange<float> thresholdRange (-100.0f, 0.0f, 0.0f, 1.0f);
    const NormalisableRange<float> timeRange (0.0f, 5000.0f, 0.0f, tenthAtCentreSkew);
    const auto ratioAttributes = makeAttributes ({}, ratioToText, ratioFromText);

    preGain = addFloat (Ids::preGain, "Pre Gain", gainRange, 0.0f, makeAttributes ("dB", textTwoDecimals));
    postGain = addFloat (Ids::postGain, "Post Gain", gainRange, 0.0f, makeAttributes ("dB", textTwoDecimals));
    wetMix = addFloat (Ids::wetMix, "Wet Mix", {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, makeAttributes ("%", percentToTextOneDecimal, percentFromText));
    aboveThreshold = addFloat (Ids::aboveThreshold, "Above Threshold", thresholdRange, -6.0f, makeAttributes ("dB", textTwoDecimals));
    aboveRatio = addFloat (Ids::aboveRatio, "Above Ratio", makeLogRange (0.1f, infiniteRatio), 1.0f, ratioAttributes);
    belowThreshold = addFloat (Ids::belowThreshold, "Below Threshold", thresholdRange, -24.0f, makeAttributes ("dB", textTwoDecimals));
    belowRatio = addFloat (Ids::belowRatio, "Below Ratio", makeLogRange (0.1f, infiniteRatio), 1.0f, ratioAttributes);

    auto maxGainParameter = makeGainParameter (PID (Ids::maxGain, 1), "Max Gain", 1.0f, 100000.0f, 36.0f, makeGainAttributes());
    maxGain = maxGainParameter.release();
    addParameter (maxGain);

    knee = addFloat (Ids::knee, "Knee Width", {0.0f, 100.0f, 0.0f, 0.5f}, 0.0f, makeAttributes ("dB", textTwoDecimals));

    timeParamMode = new juce::AudioParameterChoice (PID (Ids::timeParamMode, 1), "Time Param Mode", juce::StringArray{"Vesk", "Ableton"}, timeModeVesk);
    addParameter (timeParamMode);
    envelopeMode = new juce::AudioParameterChoice (PID (Ids::envelopeMode, 1), "Envelope Mode", juce::StringArray{"Peak", "RMS"}, envelopePeak);
    addParameter (envelopeMode);

    peakFollowerAttack = addFloat (Ids::peakFollowerAttack, "Peak Follower Attack", timeRange, 0.0f, makeAttributes ("ms", textThreeDecimals));
    peakFollowerRelease = addFloat (Ids::peakFollowerRelease, "Peak Follower Release", timeRange, 50.0f, makeAttributes ("ms", textThreeDecimals));
    attack = addFloat (Ids::attack, "Attack", timeRange, 10.0f, makeAttributes ("ms", textThreeDecimals));
    release = addFloat (Ids::release, "Release", timeRange, 10.0f, makeAttributes ("ms", textThreeDecimals));
    amountFactor = addFloat (Ids::amountFactor, "Amount Factor", {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, makeAttributes ("%", percentToTextOneDecimal, percentFromText));
    timeFactor = addFloat (Ids::timeFactor, "Time Factor", makeLogRange (0.1f, 10.0f), 1.0f, makeAttributes ("%", percentToTextOneDecimal, percentFromText));
}

juce::String DoubleDynamics::getOutputName (int channel)
{
    if (channel == 0)
        return "Main output";
    if (channel == 2)
        return "GR meter output";
    // Only the first channel of each stereo pair has a name of its own here.
    return ProcessorWithBypass::getOutputName (channel);
}

void DoubleDynamics::updateGainTargets() noexcept
{
    const float a = amountFactor->get();
    const float w = wetMix->get();
    amount.setTargetValue (a);
    wet.setTargetValue (w);
    // Blends the linear gain with 1 by the wet mix, after scaling its decibels by the amount. A
    // pre gain of 6 dB at full amount is a factor of about 2, and at a mix of 0.5 about 1.5. At a
    // mix of 0 the pre gain, the curve's gain and the post gain all come to 1, so the input passes
    // unchanged.
    preGainFactor.setTargetValue (1.0f + w * (decibelsToGain (a * preGain->get()) - 1.0f));
    postGainFactor.setTargetValue (1.0f + w * (decibelsToGain (a * postGain->get()) - 1.0f));
}

void DoubleDynamics::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::prepareToPlay (newSampleRate, maximumBlockSize);
    // Must be stored before reset(), which derives the ramp length from it.
    sampleRate = newSampleRate;
    reset();
}

void DoubleDynamics::reset()
{
    const juce::ScopedLock sl (mutex);
    detectorState = 0.0f;
    smoothedGain = 0.0f;
    updateGainTargets();

    // Ten milliseconds in whole samples: 441 at 44.1 kHz, 480 at 48 kHz.
    const int rampLength = (int) std::floor (0.01 * sampleRate);
    for (auto* ramp : {&preGainFactor, &postGainFactor, &amount, &wet})
        ramp->reset (rampLength);
}

void DoubleDynamics::jumpToParameters()
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::jumpToParameters();
    detectorState = 0.0f;
    smoothedGain = 1.0f;
}

void DoubleDynamics::parameterValueChanged (int parameterIndex, float newValue)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::parameterValueChanged (parameterIndex, newValue);

    auto is = [parameterIndex] (const juce::AudioProcessorParameter* p)
    { return parameterIndex == p->getParameterIndex(); };

    // The targets are read from the parameters rather than from newValue, so the constructor can
    // replay this callback with a dummy value. Each pre and post target depends on the mix and the
    // amount too, hence one shared update.
    if (is (preGain) || is (postGain) || is (wetMix) || is (amountFactor))
    {
        updateGainTargets();
    }
    else if (is (timeParamMode))
    {
        const bool vesk = timeParamMode->getIndex() == timeModeVesk;
        // processActive() reads the peak follower's times only in this mode, so they are marked
        // inactive in the other.
        setParameterActive (peakFollowerAttack->getParameterIndex(), vesk);
        setParameterActive (peakFollowerRelease->getParameterIndex(), vesk);
        reset();
    }
    else if (is (envelopeMode))
    {
        // The detector's state is a mean square in RMS mode but a plain level in peak mode: the
        // same 0.5 is kept as 0.25 or as 0.5. A state carried over from the other mode would be
        // misread.
        reset();
    }
}

namespace
{
// Decibel bounds as linear levels, in double precision.
double levelOf (float decibels) noexcept
{
    return decibelsToGain ((double) decibels, -std::numeric_limits<double>::infinity());
}

// The range of detector levels over which the curve is surely flat (no gain
// change): between the below threshold's knee and the above threshold's knee,
// or below -120 dBFS. Its edges keep a margin of 1e-4 (under 0.001 dB), far
// more than the rounding of the level in decibels, so a level inside gives
// exactly what the curve would (a gain of 1) without computing the curve.
struct FlatRange
{
    float lowest, highest, silence;

    FlatRange (float aboveThreshold, float aboveRatioReciprocal, float belowThreshold, float belowRatioReciprocal, float knee) noexcept
    {
        constexpr double margin = 1.0e-4;
        const auto halfKnee = knee * 0.5f;
        // A ratio of 1 changes nothing above its threshold, so the flat range then has no upper
        // end. Otherwise it stops just short of the knee: a threshold of -6 dB with no knee gives
        // about 0.5011.
        highest = aboveRatioReciprocal == 1.0f ? std::numeric_limits<float>::max()
                                               : (float) (levelOf (aboveThreshold - halfKnee) * (1.0 - margin));
        // The lower edge works the same way from the other side: a ratio of 1 opens the range down
        // to 0, and a threshold of -24 dB with no knee gives about 0.0631.
        lowest = belowRatioReciprocal == 1.0f ? 0.0f : (float) (levelOf (belowThreshold + halfKnee) * (1.0 + margin));
        silence = (float) (1.0e-6 * (1.0 - margin)); // -120 dBFS
    }

    bool contains (float level) const noexcept
    {
        // When the thresholds or their knees overlap, lowest exceeds highest and the first test
        // never holds; only near silence then skips the curve.
        return (level >= lowest && level <= highest) || level < silence;
    }
};

// The detector over the next run's input (its levels out) beside the smoother
// over this run's curve gains (in place): two recursions, each sequential but
// independent of the other, so that they overlap.
struct Recursions
{
    float detectorAttack, detectorRelease, gainAttack, gainRelease;
    bool rms;

    // In locals: through the references every sample would store and reload them.
    void run (const float* l, const float* r, float* levels, int nd, float* gains, int ns, float& detectorState,
              float& smoothedGain) const noexcept
    {
        float e = detectorState, s = smoothedGain;
        auto detect = [this, l, r, levels] (int i, float& level) noexcept
        {
            // Both channels feed one level, so they get the same gain. RMS mode averages squares
            // here and takes the root only for the output, leaving the smoothed state as a mean
            // square.
            const float x = rms ? (l[i] * l[i] + r[i] * r[i]) * 0.5f : (std::abs (l[i]) + std::abs (r[i])) * 0.5f;
            // Keeps a share of the distance to the new value: a coefficient of 0 jumps straight to
            // x, one near 1 barely moves. The attack coefficient applies while the level is
            // rising.
            level = (level - x) * (level < x ? detectorAttack : detectorRelease) + x;
            levels[i] = rms ? std::sqrt (level) : level;
        };
        auto smooth = [this, gains] (int i, float& gain) noexcept
        {
            const float g = gains[i];
            gain = (gain - g) * (gain < g ? gainAttack : gainRelease) + g;
            gains[i] = gain;
        };

        // Either count may be 0: the first call of a block has no gains to smooth and the last has
        // no levels to detect. The interleaved loop covers the common part and one of the two
        // loops after it finishes the longer side.
        const int both = std::min (nd, ns);
        for (int i = 0; i < both; ++i)
        {
            detect (i, e);
            smooth (i, s);
        }
        for (int i = both; i < nd; ++i)
            detect (i, e);
        for (int i = both; i < ns; ++i)
            smooth (i, s);
        detectorState = e;
        smoothedGain = s;
    }
};

// The curve's gains for a run of detector levels (the amount factor's ramp
// beside them): 1 in the flat range, at a level of 0 and below -120 dBFS, 0
// below a change of -100 dB. log10 and 10^x go through the block-friendly
// base-2 forms: the same floats as the C library's, short of a last-bit
// rounding now and then. Each sample's value comes from the same operations
// whichever way the loop is compiled, so the vector clone gives the same gains.
KELO_VECTOR_CLONES void curveGains (const Curve& curve, const FlatRange& flat, const float* levels, const float* amounts,
                                    float* gains, int n) noexcept
{
    constexpr double log10Of2 = 0.30102999566398120;
    constexpr double log2Of10 = 3.3219280948873623;
    for (int i = 0; i < n; ++i)
    {
        // Read before the gain is stored, as the caller passes the same array for levels and
        // gains.
        const float level = levels[i];
        // The base-2 logarithm times log10(2) is the base-10 one: a level of 0.5 gives about -6.02
        // dB.
        const float decibels = 20.0f * (float) (log2Of ((double) level) * log10Of2);
        const float gainDecibels = curve.gainDecibels (decibels) * amounts[i];
        // The factor 0.05 divides by 20: -6 dB becomes 10 to the power of -0.3, about 0.501.
        const float g = gainDecibels > -100.0f ? (float) exp2Of ((double) (gainDecibels * 0.05f) * log2Of10) : 0.0f;
        // Joined with & rather than &&, so that all tests are evaluated without branches. The
        // computed g is dropped wherever one fails, which covers a level of 0, whose logarithm is
        // not finite.
        const bool curved = !flat.contains (level) & (level > 0.0f) & (decibels >= -120.0f);
        gains[i] = curved ? g : 1.0f;
    }
}
} // namespace

void DoubleDynamics::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);
    const int numSamples = buffer.getNumSamples();
    // Without two channels there is no stereo pair to work on, and the buffer is left as it came.
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const float factor = timeFactor->get();
    const bool vesk = timeParamMode->getIndex() == timeModeVesk;
    const bool rms = envelopeMode->getIndex() == envelopeRms;

    // The gain coefficients stay 0 outside the first mode. The smoother then returns each curve
    // gain as it is, and the detector's attack and release do all the timing.
    float gainAttack = 0.0f, gainRelease = 0.0f, detectorAttack, detectorRelease;
    if (vesk)
    {
        // The time factor scales attack and release but not the peak follower's times.
        gainAttack = timeCoefficient (attack->get() * factor, sampleRate);
        gainRelease = timeCoefficient (release->get() * factor, sampleRate);
        detectorAttack = timeCoefficient (peakFollowerAttack->get(), sampleRate);
        detectorRelease = timeCoefficient (peakFollowerRelease->get(), sampleRate);
    }
    else
    {
        // Attack and release drive the detector directly here, shortened by 0.075: 10 ms at a time
        // factor of 1 becomes 0.75 ms.
        detectorAttack = timeCoefficient (attack->get() * factor * 0.075f, sampleRate);
        detectorRelease = timeCoefficient (release->get() * factor * 0.075f, sampleRate);
    }

    const Curve curve{aboveThreshold->get(), Curve::reciprocal (aboveRatio->get()),
                      belowThreshold->get(), Curve::reciprocal (belowRatio->get()),
                      knee->get(), maxGain->get()};
    const FlatRange flat (curve.aboveThreshold, curve.aboveRatioReciprocal, curve.belowThreshold,
                          curve.belowRatioReciprocal, curve.knee);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    // The meter needs both channels of the second pair; with two or three channels it is left out.
    auto* reductionLeft = buffer.getNumChannels() >= 4 ? buffer.getWritePointer (2) : nullptr;
    auto* reductionRight = buffer.getNumChannels() >= 4 ? buffer.getWritePointer (3) : nullptr;

    // Comes before the first detector pass, so the level is measured with the pre gain included.
    applyRamp (preGainFactor, left, right, numSamples);

    // Runs of samples: the detector, the curve and the smoother, a run's
    // smoother beside the next run's detector; then the output in one pass.
    constexpr int runLength = 32;
    // One row holds the current run, first as levels and then as gains in place; the other takes
    // the next run's levels meanwhile. The ramp array serves the amount first and the wet mix
    // later.
    float levels[2][runLength], ramp[runLength];
    int current = 0;
    const Recursions recursions{detectorAttack, detectorRelease, gainAttack, gainRelease, rms};
    // Gets the detector one run ahead before the loop starts. With no gains to smooth, the null
    // pointer is never followed and smoothedGain stays as it is.
    recursions.run (left, right, levels[0], std::min (runLength, numSamples), nullptr, 0, detectorState, smoothedGain);

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int n = std::min (runLength, numSamples - start);
        auto* l = left + start;
        auto* r = right + start;

        // The run's curve as a vector pass (left out when every level lies
        // where the curve is flat), then its smoother beside the next run's
        // detector, then the output.
        float* gains = levels[current];
        // Filled for every run, even when the curve is skipped, so that the amount's ramp does not
        // depend on the signal.
        amount.fill (ramp, n);
        int curved = 0;
        for (int i = 0; i < n; ++i)
            curved += !flat.contains (gains[i]);
        if (curved > 0)
            curveGains (curve, flat, gains, ramp, gains, n);
        else
            std::fill (gains, gains + n, 1.0f);

        const int next = start + runLength;
        // For 70 samples the runs are 32, 32 and 6, so this is 32, then 6, then 0, where the bare
        // difference would be negative.
        const int nextLength = std::max (0, std::min (runLength, numSamples - next));
        // After the last run the offset falls back to 0, so that no pointer is formed past the end
        // of the buffer.
        const int nextStart = nextLength > 0 ? next : 0;
        // The next run's input is still untouched by the output pass, so the detector sees the
        // signal before its gain. By the end of the block both states have covered every sample.
        recursions.run (left + nextStart, right + nextStart, levels[1 - current], nextLength, gains, n, detectorState, smoothedGain);
        current = 1 - current;

        wet.fill (ramp, n);
        for (int i = 0; i < n; ++i)
        {
            // Mixing the gain towards 1 equals mixing the wet with the dry signal: a gain of 0.5
            // at a mix of 0.5 gives 0.75.
            const float m = (gains[i] - 1.0f) * ramp[i] + 1.0f;
            l[i] *= m;
            r[i] *= m;
            gains[i] = m;
        }

        if (reductionLeft != nullptr)
        {
            // The meter gets the reciprocal of the mixed gain, so 0.5 reads as 2 and a boost reads
            // below 1. The lower bound keeps a gain of 0 from dividing by zero.
            for (int i = 0; i < n; ++i)
                reductionLeft[start + i] = 1.0f / std::max (gains[i], smallestMeteredGain);
            std::copy (reductionLeft + start, reductionLeft + start + n, reductionRight + start);
        }
    }

    // Applied last, so neither the detector nor the meter channels include the post gain.
    applyRamp (postGainFactor, left, right, numSamples);
}
} // namespace zufx
