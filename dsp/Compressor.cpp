#include "dsp/Compressor.h"

#include "dsp/ParameterBuilders.h"

#include <thread>

namespace zufx
{
namespace
{
// Linear level of a threshold or knee bound in dB; -200 dB and below is silence.
float boundToLinear (float decibels) noexcept
{
    return decibelsToGain (decibels, -200.0f);
}
} // namespace

//==============================================================================
float Compressor::GainComputer::computeGain (float d) const noexcept
{
    if (!expander)
    {
        if (d <= lowerKneeBound)
            return 1.0f;
        if (d >= upperKneeBound)
            return std::pow (d * thresholdReciprocal, ratioReciprocal - 1.0f);

        const float level = d > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (d)) : -100.0f;
        const float k = kneeDecibels * 0.5f + (level - thresholdDecibels);
        return decibelsToGain (k * k * (ratioReciprocal - 1.0f) / (2.0f * kneeDecibels));
    }

    if (d == 0.0f)
        return 0.0f;
    if (d <= lowerKneeBound)
        return std::pow (d * thresholdReciprocal, ratio - 1.0f);
    if (d >= upperKneeBound)
        return 1.0f;

    const float level = d > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (d)) : -100.0f;
    const float k = kneeDecibels * 0.5f + (thresholdDecibels - level);
    return decibelsToGain (k * k * (1.0f - ratio) / (2.0f * kneeDecibels));
}

void Compressor::GainComputer::computeGains (const float* levels, float* gains, int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        gains[i] = computeGain (levels[i]);
}

Compressor::GainComputer Compressor::ChannelState::loadSettings() const noexcept
{
    // Seqlock read. Acquire loads of the fields (plain loads on x86) rather than a
    // fence, which ThreadSanitizer cannot follow: a field seen from a newer refresh
    // also makes that refresh's odd version visible to the check below.
    constexpr auto acquire = std::memory_order_acquire;
    GainComputer c;
    c.expander = (flags & flagExpander) != 0;

    for (;;)
    {
        const auto before = version.load (acquire);
        c.thresholdLinear = thresholdLinear.load (acquire);
        c.thresholdReciprocal = thresholdReciprocal.load (acquire);
        c.ratio = ratio.load (acquire);
        c.ratioReciprocal = ratioReciprocal.load (acquire);
        c.thresholdDecibels = thresholdDecibels.load (acquire);
        c.kneeDecibels = kneeDecibels.load (acquire);
        c.lowerKneeBound = lowerKneeBound.load (acquire);
        c.upperKneeBound = upperKneeBound.load (acquire);

        if ((before & 1u) == 0 && version.load (std::memory_order_relaxed) == before)
            return c;
        std::this_thread::yield();
    }
}

void Compressor::ChannelState::storeSettings (const GainComputer& c) noexcept
{
    // Seqlock write (one writer): the odd version goes first, and each field is a
    // release store so that a reader that sees it also sees the odd version.
    constexpr auto release = std::memory_order_release;
    const auto v = version.load (std::memory_order_relaxed);
    version.store (v + 1, std::memory_order_relaxed);

    thresholdLinear.store (c.thresholdLinear, release);
    thresholdReciprocal.store (c.thresholdReciprocal, release);
    ratio.store (c.ratio, release);
    ratioReciprocal.store (c.ratioReciprocal, release);
    thresholdDecibels.store (c.thresholdDecibels, release);
    kneeDecibels.store (c.kneeDecibels, release);
    lowerKneeBound.store (c.lowerKneeBound, release);
    upperKneeBound.store (c.upperKneeBound, release);

    version.store (v + 2, release);
}

float Compressor::timeCoefficient (float milliseconds, double sampleRate) noexcept
{
    if (milliseconds <= 0.001f || sampleRate <= 0.0)
        return 0.0f;
    // The time reaches seconds in single precision here, unlike the other users.
    return (float) halvingCoefficient (milliseconds / 1000.0f, sampleRate, ln2SinglePrecision);
}

//==============================================================================
Compressor::Compressor (int flagWord, OwnBypassRole ownBypassRole)
    : ProcessorWithBypass ((flagWord & flagSidechain) != 0 ? 2 : 1, (flagWord & flagGainReductionOutput) != 0 ? 2 : 1)
    , flags (flagWord)
    , left (flagWord)
    , right (flagWord)
{
    using juce::NormalisableRange;
    using PID = juce::ParameterID;

    if ((flags & flagOwnBypass) != 0)
    {
        ownBypass = new juce::AudioParameterBool (PID (Ids::bypass, 1), "Bypass", false);
        addParameter (ownBypass);
    }
    if ((flags & flagSidechain) != 0)
    {
        sidechainDebug = new juce::AudioParameterBool (PID (Ids::sidechainDebug, 1), "Output sidechain on right (for testing)", false);
        addParameter (sidechainDebug);
    }

    attack = new juce::AudioParameterFloat (PID (Ids::attack, 1), "Attack", NormalisableRange<float> (0.0f, 500.0f, 0.0f, fifthAtCentreSkew), 10.0f, makeAttributes ("ms", textThreeDecimals));
    release = new juce::AudioParameterFloat (PID (Ids::release, 1), "Release", NormalisableRange<float> (0.0f, 2000.0f, 0.0f, fifthAtCentreSkew), 10.0f, makeAttributes ("ms", textThreeDecimals));
    peakFollowerRelease = new juce::AudioParameterFloat (PID (Ids::peakFollowerRelease, 1), "Peak Follower Release", NormalisableRange<float> (0.0f, 500.0f, 0.0f, fifthAtCentreSkew), 50.0f, makeAttributes ("ms", textThreeDecimals));
    threshold = new juce::AudioParameterFloat (PID (Ids::threshold, 1), "Threshold", NormalisableRange<float> (-80.0f, 0.0f, 0.0f, 1.0f), -6.0f, makeAttributes ("dB", textThreeDecimals));
    ratio = new juce::AudioParameterFloat (PID (Ids::ratio, 1), "Ratio", NormalisableRange<float> (1.0f, 50.0f, 0.0f, 0.40903395f), 4.0f, makeAttributes (":1", textThreeDecimals));
    knee = new juce::AudioParameterFloat (PID (Ids::knee, 1), "Knee Width", NormalisableRange<float> (0.0f, 100.0f, 0.0f, 0.5f), 0.0f, makeAttributes ("dB", textTwoDecimals));
    gain = new juce::AudioParameterFloat (PID (Ids::gain, 1), "Gain", NormalisableRange<float> (-30.0f, 30.0f, 0.0f, 1.0f), 0.0f, makeAttributes ("dB", signedTextThreeDecimals));
    for (auto* p : {attack, release, peakFollowerRelease, threshold, ratio, knee, gain})
        addParameter (p);

    if ((flags & flagMix) != 0)
    {
        mix = new juce::AudioParameterFloat (PID (Ids::mix, 1), "Mix", NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 1.0f, makeAttributes ("wet", textThreeDecimals));
        addParameter (mix);
    }

    if (ownBypass != nullptr && ownBypassRole == OwnBypassRole::replacesBaseBypass)
        setBypassParameter (ownBypass);

    mixBypass = ownBypassRole == OwnBypassRole::replacesBaseBypass ? bypassParameter : ownBypass;

    gain->addListener (this);
    if (mix != nullptr)
        mix->addListener (this);
    if (ownBypass != nullptr)
        ownBypass->addListener (this);

    reset();
}

Compressor::~Compressor() = default;

juce::String Compressor::getInputName (int channel)
{
    if ((flags & flagSidechain) != 0)
    {
        if (channel == 0)
            return "Main input";
        if (channel == 2)
            return "Sidechain input";
    }
    return ProcessorWithBypass::getInputName (channel);
}

juce::String Compressor::getOutputName (int channel)
{
    if ((flags & flagGainReductionOutput) != 0)
    {
        if (channel == 0)
            return "Main output";
        if (channel == 2)
            return "GR meter output";
    }
    return ProcessorWithBypass::getOutputName (channel);
}

float Compressor::makeUpGainTarget() const noexcept
{
    return decibelsToGain (gain->get());
}

float Compressor::mixTarget() const noexcept
{
    if (mixBypass != nullptr && mixBypass->get())
        return 0.0f;
    return mix != nullptr ? mix->get() : 1.0f;
}

void Compressor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::prepareToPlay (sampleRate, maximumBlockSize);

    for (auto* state : {&left, &right})
    {
        state->sampleRate = sampleRate;
        state->detectorLevel = 0.0f;
        state->smoothedGain = 1.0f;
    }

    const int rampLength = (int) std::floor (0.01 * sampleRate);
    makeUpGain.reset (rampLength);
    mixAmount.reset (rampLength);
    reset();
}

void Compressor::reset()
{
    const juce::ScopedLock sl (mutex);
    makeUpGain.setCurrentAndTargetValue (makeUpGainTarget());
    mixAmount.setCurrentAndTargetValue (mix != nullptr ? mix->get() : 1.0f);
    for (auto* state : {&left, &right})
    {
        state->detectorLevel = 0.0f;
        state->smoothedGain = 1.0f;
    }
}

void Compressor::parameterValueChanged (int parameterIndex, float newValue)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::parameterValueChanged (parameterIndex, newValue);

    if (parameterIndex == gain->getParameterIndex())
        makeUpGain.setTargetValue (makeUpGainTarget());
    else if ((mix != nullptr && parameterIndex == mix->getParameterIndex()) || (mixBypass != nullptr && parameterIndex == mixBypass->getParameterIndex()))
        mixAmount.setTargetValue (mixTarget());
}

void Compressor::refreshSettings() noexcept
{
    // Both channels follow the same parameters; the exp and pow work is done
    // again only when one of them has moved.
    const float times[3] = {attack->get(), release->get(), peakFollowerRelease->get()};
    const double rate = left.sampleRate;
    if (times[0] != cachedTimes[0] || times[1] != cachedTimes[1] || times[2] != cachedTimes[2] || rate != cachedRate)
    {
        cachedTimes[0] = times[0];
        cachedTimes[1] = times[1];
        cachedTimes[2] = times[2];
        cachedRate = rate;
        cachedAttack = timeCoefficient (times[0], rate);
        cachedRelease = timeCoefficient (times[1], rate);
        cachedPeakFollower = timeCoefficient (times[2], rate);
    }

    const float thresholdDecibels = threshold->get(), ratioValue = ratio->get(), kneeDecibels = knee->get();
    if (!curveValid || thresholdDecibels != curve.thresholdDecibels || ratioValue != curve.ratio || kneeDecibels != curve.kneeDecibels)
    {
        GainComputer c;
        c.thresholdDecibels = thresholdDecibels;
        c.thresholdLinear = boundToLinear (c.thresholdDecibels);
        c.thresholdReciprocal = c.thresholdLinear > 0.0f ? 1.0f / c.thresholdLinear : 0.0f;
        c.ratio = ratioValue;
        c.ratioReciprocal = 1.0f / c.ratio;
        c.kneeDecibels = kneeDecibels;
        c.lowerKneeBound = boundToLinear (c.thresholdDecibels - c.kneeDecibels * 0.5f);
        c.upperKneeBound = boundToLinear (c.thresholdDecibels + c.kneeDecibels * 0.5f);
        c.expander = (flags & flagExpander) != 0;
        curve = c;
        curveValid = true;
    }

    for (auto* state : {&left, &right})
    {
        state->attackCoefficient = cachedAttack;
        state->releaseCoefficient = cachedRelease;
        state->peakFollowerCoefficient = cachedPeakFollower;
        state->storeSettings (curve);
    }
}

namespace
{
// Detectors, curve and smoothers of both channels over a run of samples;
// the smoothed gains go to gainsL and gainsR. Per sample and channel: the
// peak follower takes |x|, or |x| + (previous - |x|) * c while the previous
// level is higher; the curve gives the gain (1 on its flat side); the
// smoother moves towards it, (s - g) * c + g with the attack coefficient
// while s is above g and the release coefficient otherwise. The curve
// depends on the detector level alone, so it runs as a vector pass between
// the two recursions, and not at all while both levels stay on its flat side.
void followAndSmooth (const Compressor::GainComputer& curve, const float* detL, const float* detR, float* gainsL, float* gainsR,
                      int n, Compressor::ChannelState& left, Compressor::ChannelState& right, float peakFollowerCoefficient,
                      float attackCoefficient, float releaseCoefficient) noexcept
{
    const float bound = curve.expander ? curve.upperKneeBound : curve.lowerKneeBound;
    float dl = left.detectorLevel, dr = right.detectorLevel;
    bool allFlat = true;
    for (int i = 0; i < n; ++i)
    {
        const float al = std::abs (detL[i]), ar = std::abs (detR[i]);
        dl = al + std::max (0.0f, dl - al) * peakFollowerCoefficient;
        dr = ar + std::max (0.0f, dr - ar) * peakFollowerCoefficient;
        gainsL[i] = dl;
        gainsR[i] = dr;
        allFlat = allFlat && (curve.expander ? (dl >= bound && dr >= bound) : (dl <= bound && dr <= bound));
    }
    left.detectorLevel = dl;
    right.detectorLevel = dr;

    if (allFlat)
    {
        std::fill (gainsL, gainsL + n, 1.0f);
        std::fill (gainsR, gainsR + n, 1.0f);
    }
    else
    {
        curve.computeGains (gainsL, gainsL, n);
        curve.computeGains (gainsR, gainsR, n);
    }

    float sl = left.smoothedGain, sr = right.smoothedGain;
    for (int i = 0; i < n; ++i)
    {
        const float gl = gainsL[i], gr = gainsR[i];
        sl = (sl - gl) * (sl > gl ? attackCoefficient : releaseCoefficient) + gl;
        sr = (sr - gr) * (sr > gr ? attackCoefficient : releaseCoefficient) + gr;
        gainsL[i] = sl;
        gainsR[i] = sr;
    }
    left.smoothedGain = sl;
    right.smoothedGain = sr;
}

void applyGains (const float* x, const float* s, const float* makeUp, const float* mix, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        y[i] = v * s[i] * makeUp[i] * mix[i] + (1.0f - mix[i]) * v;
    }
}

void writeReduction (const float* s, float* out, int n, bool bypassOn) noexcept
{
    if (bypassOn)
    {
        std::fill (out, out + n, 1.0f);
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = 1.0f / std::max (s[i], smallestMeteredGain);
}
} // namespace

void Compressor::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels < 2 || numSamples <= 0)
        return;

    refreshSettings();

    const bool hasFourChannels = numChannels >= 4;
    const int detectorChannel = ((flags & flagSidechain) != 0 && hasFourChannels) ? 2 : 0;
    const bool writeReductionOutput = (flags & flagGainReductionOutput) != 0 && hasFourChannels;
    const bool debugSidechain = sidechainDebug != nullptr && sidechainDebug->get();
    const bool bypassOn = mixBypass != nullptr && mixBypass->get();

    auto* mainL = buffer.getWritePointer (0);
    auto* mainR = buffer.getWritePointer (1);
    const auto* detL = buffer.getReadPointer (detectorChannel);
    const auto* detR = buffer.getReadPointer (detectorChannel + 1);

    // Each run goes through the detectors, the curve and the smoothers sample
    // by sample, then through the output in vector passes.
    constexpr int runLength = 256;
    float gainsL[runLength], gainsR[runLength], mixes[runLength], makeUps[runLength];

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int n = std::min (runLength, numSamples - start);

        followAndSmooth (curve, detL + start, detR + start, gainsL, gainsR, n, left, right,
                         cachedPeakFollower, cachedAttack, cachedRelease);

        mixAmount.fill (mixes, n);
        makeUpGain.fill (makeUps, n);

        // With the side-chain debug switch the right output is the right
        // side-chain input; read it before the reduction output overwrites it.
        if (debugSidechain)
            std::copy (detR + start, detR + start + n, mainR + start);
        else
            applyGains (mainR + start, gainsR, makeUps, mixes, mainR + start, n);
        applyGains (mainL + start, gainsL, makeUps, mixes, mainL + start, n);

        if (writeReductionOutput)
        {
            writeReduction (gainsL, buffer.getWritePointer (2) + start, n, bypassOn);
            writeReduction (gainsR, buffer.getWritePointer (3) + start, n, bypassOn);
        }
    }
}
} // namespace zufx
