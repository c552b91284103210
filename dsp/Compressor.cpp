#include "dsp/Compressor.h"

#include "dsp/Logarithms.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/VectorOps.h"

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
    float g;
    computeGains (&d, &g, 1);
    return g;
}

namespace
{
// Above the knee (below it for the expander) the gain is
// (d / threshold)^(1/ratio - 1) (^(ratio - 1)); inside the knee it is
// k^2 (1/ratio - 1) / (2 knee) dB, k the level's distance into the knee, and
// -100 dB or less is silence; on the far side it is 1. Both powers go through
// one base-2 logarithm and one power of 2 in double precision, which gives the
// single-precision results of std::pow to the last bit or so, and the loop
// vectorises. Without levels inside the knee its terms are left out.
template <bool expander, bool knee>
KELO_VECTOR_CLONES void curveGains (const Compressor::GainComputer& c, const float* levels, float* gains, int n) noexcept
{
    constexpr double decibelsPerOctave = 6.020599913279624;   // 20 log10(2)
    constexpr double octavesPerDecibel = 0.16609640474436813; // log2(10) / 20
    const double halfKnee = (double) c.kneeDecibels * 0.5;
    const double threshold = c.thresholdDecibels;
    const double kneeSlope = c.kneeDecibels > 0.0f ? (double) (expander ? 1.0f - c.ratio : c.ratioReciprocal - 1.0f) / (2.0 * (double) c.kneeDecibels) : 0.0;
    const double exponent = expander ? c.ratio - 1.0f : c.ratioReciprocal - 1.0f;
    const float lower = c.lowerKneeBound, upper = c.upperKneeBound, reciprocal = c.thresholdReciprocal;

    for (int i = 0; i < n; ++i)
    {
        const float d = levels[i];
        const bool power = expander ? d <= lower : d >= upper;
        const bool flat = expander ? d >= upper : d <= lower;
        const float x = power ? d * reciprocal : d;
        const double l = log2Of ((double) x);
        if constexpr (!knee)
        {
            const float g = (float) exp2Of (exponent * l);
            const float curve = flat ? 1.0f : g;
            gains[i] = (expander & (d == 0.0f)) ? 0.0f : curve;
            continue;
        }
        const double level = std::max (-100.0, decibelsPerOctave * l);
        const double k = halfKnee + (expander ? threshold - level : level - threshold);
        const double kneeGain = k * k * kneeSlope;
        const double y = power ? exponent * l : kneeGain * octavesPerDecibel;
        const float g = (float) exp2Of (y);
        const float kneeOrPower = (!power & (kneeGain <= -100.0)) ? 0.0f : g;
        const float curve = flat ? 1.0f : kneeOrPower;
        gains[i] = (expander & (d == 0.0f)) ? 0.0f : curve;
    }
}
} // namespace

void Compressor::GainComputer::computeGains (const float* levels, float* gains, int n) const noexcept
{
    // Levels on the flat side need no curve, and those outside the knee no knee.
    int notFlat = 0, inKnee = 0;
    for (int i = 0; i < n; ++i)
    {
        const float d = levels[i];
        const bool flat = expander ? d >= upperKneeBound : d <= lowerKneeBound;
        const bool power = expander ? d <= lowerKneeBound : d >= upperKneeBound;
        notFlat += !flat;
        inKnee += !flat & !power;
    }

    if (notFlat == 0)
        std::fill (gains, gains + n, 1.0f);
    else if (expander)
        inKnee > 0 ? curveGains<true, true> (*this, levels, gains, n) : curveGains<true, false> (*this, levels, gains, n);
    else
        inKnee > 0 ? curveGains<false, true> (*this, levels, gains, n) : curveGains<false, false> (*this, levels, gains, n);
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
    ratio = new juce::AudioParameterFloat (PID (Ids::ratio, 1), "Ratio", NormalisableRange<float> (1.0f, 50.0f, 0.0f, ratioTenAtCentreSkew), 4.0f, makeAttributes (":1", textThreeDecimals));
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

void Compressor::jumpToParameters()
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::jumpToParameters();
    refreshSettings();
    for (auto* state : {&left, &right})
    {
        state->detectorLevel = 0.0f;
        state->smoothedGain = curve.computeGain (0.0f);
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
// Every recursion of the compressor has the form y = t + (y - t) k, with k
// picked by whether y lies above its target t. The peak followers aim at |x|
// with their coefficient above it and 0 below (their |x| + max(0, y - |x|) c);
// the smoothers aim at the curve's gain with the attack coefficient above it
// and the release one below. One vector holds both followers and both
// smoothers, so that the four recursions share the pipeline.
#if defined(__GNUC__) || defined(__clang__)
using Quad = float __attribute__ ((vector_size (16)));

inline Quad towards (Quad y, Quad t, Quad above, Quad below) noexcept
{
    return t + (y - t) * (y > t ? above : below);
}
#else
struct Quad
{
    float lane[4];
    float operator[] (int i) const noexcept { return lane[i]; }
};

inline Quad towards (Quad y, Quad t, Quad above, Quad below) noexcept
{
    Quad r;
    for (int i = 0; i < 4; ++i)
        r.lane[i] = t.lane[i] + (y.lane[i] - t.lane[i]) * (y.lane[i] > t.lane[i] ? above.lane[i] : below.lane[i]);
    return r;
}
#endif

// The followers over the next run's nd detector samples (levels to levelsL
// and levelsR) beside the smoothers over this run's ns curve gains (smoothed
// in place). The curve runs as a vector pass between a run's follower and its
// smoother, so the two recursions of one run cannot overlap, but those of two
// runs can. A lane with nothing to do aims at itself and stays put.
void followAndSmooth (const float* detL, const float* detR, float* levelsL, float* levelsR, int nd,
                      float* gainsL, float* gainsR, int ns, Compressor::ChannelState& left, Compressor::ChannelState& right,
                      float peakFollowerCoefficient, float attackCoefficient, float releaseCoefficient) noexcept
{
    const Quad above = {peakFollowerCoefficient, peakFollowerCoefficient, attackCoefficient, attackCoefficient};
    const Quad below = {0.0f, 0.0f, releaseCoefficient, releaseCoefficient};
    Quad y = {left.detectorLevel, right.detectorLevel, left.smoothedGain, right.smoothedGain};

    const int both = std::min (nd, ns);
    for (int i = 0; i < both; ++i)
    {
        y = towards (y, Quad{std::abs (detL[i]), std::abs (detR[i]), gainsL[i], gainsR[i]}, above, below);
        levelsL[i] = y[0];
        levelsR[i] = y[1];
        gainsL[i] = y[2];
        gainsR[i] = y[3];
    }
    for (int i = both; i < nd; ++i)
    {
        y = towards (y, Quad{std::abs (detL[i]), std::abs (detR[i]), y[2], y[3]}, above, below);
        levelsL[i] = y[0];
        levelsR[i] = y[1];
    }
    for (int i = both; i < ns; ++i)
    {
        y = towards (y, Quad{y[0], y[1], gainsL[i], gainsR[i]}, above, below);
        gainsL[i] = y[2];
        gainsR[i] = y[3];
    }

    left.detectorLevel = y[0];
    right.detectorLevel = y[1];
    left.smoothedGain = y[2];
    right.smoothedGain = y[3];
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

    // Runs of samples go through the followers, the curve and the smoothers,
    // a run's smoothers beside the next run's followers; then through the
    // output in vector passes.
    constexpr int runLength = 32;
    float levels[2][2][runLength]; // two runs of both channels, in turn
    float mixes[runLength], makeUps[runLength];
    int current = 0;

    followAndSmooth (detL, detR, levels[0][0], levels[0][1], std::min (runLength, numSamples), nullptr, nullptr, 0,
                     left, right, cachedPeakFollower, cachedAttack, cachedRelease);

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int n = std::min (runLength, numSamples - start);
        float* gainsL = levels[current][0];
        float* gainsR = levels[current][1];
        // One pass for both channels when the run is whole.
        if (n == runLength)
            curve.computeGains (gainsL, gainsL, 2 * n);
        else
        {
            curve.computeGains (gainsL, gainsL, n);
            curve.computeGains (gainsR, gainsR, n);
        }

        const int next = start + runLength;
        const int nextLength = std::max (0, std::min (runLength, numSamples - next));
        const int nextStart = nextLength > 0 ? next : 0;
        followAndSmooth (detL + nextStart, detR + nextStart, levels[1 - current][0], levels[1 - current][1], nextLength,
                         gainsL, gainsR, n, left, right, cachedPeakFollower, cachedAttack, cachedRelease);
        current = 1 - current;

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
