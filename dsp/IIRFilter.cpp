/*
 * Turns the filter's parameters into a cascade of first- and second-order sections and runs stereo
 * or mono blocks through it, blending with the dry signal while bypass fades. A parameter write
 * ends in a new design, made at once or at the end of a parameter run, which goes to the
 * crossfader and is published as plain numbers for the response curve. Audio passes from
 * processBlock down to processChunk, which lets the crossfader filter in place. Writes, designs
 * and blocks share one re-entrant mutex; the curve reads the published numbers instead. Blocks
 * pass unchanged until prepareToPlay has sized the buffers.
 */
#include "dsp/IIRFilter.h"

#include "dsp/IIRCascadeKernel.h"
#include "dsp/ParameterBuilders.h"

#include <algorithm>
#include <complex>
#include <cstring>
#include <utility>

namespace zufx
{
namespace
{
using JuceDesigns = juce::dsp::IIR::ArrayCoefficients<double>;

constexpr float wideCutoffMinimum = 1.0f;
constexpr float wideCutoffMaximum = 24000.0f;
constexpr float bypassFadeSeconds = 0.05f;
constexpr double bypassHoldSeconds = 0.05;

// In this order the choice index of a filter with all types equals the type number.
std::vector<int> allTypes()
{
    std::vector<int> types;
    for (int t = 0; t < IIRFilter::numTypes; ++t)
        types.push_back (t);
    return types;
}
} // namespace

//==============================================================================
void IIRFilter::Section::setFirstOrder (const std::array<double, 4>& c) noexcept
{
    // The input order is b0, b1, a0, a1, and everything is stored divided by a0: {1, 1, 4, -2}
    // becomes b0 = b1 = 0.25 and a1 = -0.5. A zero a0 makes all coefficients zero instead of
    // infinite.
    const auto a0 = c[2];
    const auto a0Inv = a0 != 0.0 ? 1.0 / a0 : 0.0;
    order = 1;
    b0 = c[0] * a0Inv;
    b1 = c[1] * a0Inv;
    // Zero b2 and a2 let this section also run through second-order arithmetic, as the kernel's
    // mixed-cascade path does.
    b2 = 0.0;
    a1 = c[3] * a0Inv;
    a2 = 0.0;
}

void IIRFilter::Section::setSecondOrder (const std::array<double, 6>& c) noexcept
{
    // Here three numerator values come first, so a0 sits at index 3.
    const auto a0 = c[3];
    const auto a0Inv = a0 != 0.0 ? 1.0 / a0 : 0.0;
    order = 2;
    b0 = c[0] * a0Inv;
    b1 = c[1] * a0Inv;
    b2 = c[2] * a0Inv;
    a1 = c[4] * a0Inv;
    a2 = c[5] * a0Inv;
}

void IIRFilter::Section::reset() noexcept
{
    // The first index is the channel, the second the delay.
    state[0][0] = state[0][1] = state[1][0] = state[1][1] = 0.0f;
}

double IIRFilter::Section::getMagnitudeForFrequency (double frequency, double rate) const noexcept
{
    // One sample of delay as a complex number; its powers are the longer delays. At half the
    // sample rate it is -1, so a first-order section yields |(b0 - b1) / (1 - a1)|.
    const auto jw = std::exp (std::complex<double> (0.0, -juce::MathConstants<double>::twoPi * frequency / rate));
    const double b[3] = {b0, b1, b2};
    const double a[2] = {a1, a2};

    // The denominator starts at 1 because a0 was divided out when the section was set; its loop
    // therefore begins one delay later than the numerator's.
    std::complex<double> numerator = 0.0, denominator = 1.0, factor = 1.0;
    for (int n = 0; n <= order; ++n)
    {
        numerator += b[n] * factor;
        factor *= jw;
    }
    factor = jw;
    for (int n = 0; n < order; ++n)
    {
        denominator += a[n] * factor;
        factor *= jw;
    }
    return std::abs (numerator / denominator);
}

//==============================================================================
void IIRFilter::CoefficientSet::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    // The coefficients stay as they are, so a changed rate also needs a new design, which
    // prepareToPlay makes first.
    sampleRate = spec.sampleRate;
    reset();
}

void IIRFilter::CoefficientSet::reset() noexcept
{
    for (int s = 0; s < numSections; ++s)
        sections[(size_t) s].reset();
}

// True when the cascade would return its input exactly, which lets a block skip the kernel. A 0 dB
// peak can come out this way; if rounding misses equality, the full kernel simply runs. An empty
// cascade counts as transparent too.
bool IIRFilter::CoefficientSet::isTransparent() const noexcept
{
    for (int k = 0; k < numSections; ++k)
    {
        const auto& s = sections[(size_t) k];
        const bool passes = s.b0 == 1.0 && s.b1 == s.a1 && (s.order == 1 || s.b2 == s.a2);
        // Old state would still ring out through matching coefficients. The kernel snaps tiny
        // states to zero, so a decayed filter does reach this exact comparison.
        const bool cleared = s.state[0][0] == 0.0 && s.state[0][1] == 0.0 && s.state[1][0] == 0.0 && s.state[1][1] == 0.0;
        if (!passes || !cleared)
            return false;
    }
    return true;
}

void IIRFilter::CoefficientSet::process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept
{
    // The kernel works on a channel pair, so callers must supply at least two channels.
    jassert (numChannels >= 2);
    juce::ignoreUnused (numChannels);

    // The kernel returns without writing when there are no sections, so the output has to be
    // filled by a copy here.
    if (numSections == 0 || isTransparent())
    {
        juce::FloatVectorOperations::copy (out[0], in[0], numSamples);
        juce::FloatVectorOperations::copy (out[1], in[1], numSamples);
        return;
    }

    IIRCascadeKernel::run (*this, in[0], in[1], out[0], out[1], numSamples);
}

void IIRFilter::CoefficientSet::processInPlace (float* const* io, int numChannels, int numSamples) noexcept
{
    jassert (numChannels >= 2);
    juce::ignoreUnused (numChannels);

    // In place, a transparent set has nothing to do: the buffer already holds the result.
    if (numSections > 0 && !isTransparent())
        IIRCascadeKernel::run (*this, io[0], io[1], io[0], io[1], numSamples);
}

//==============================================================================
juce::String IIRFilter::getTypeName (int type)
{
    switch (type)
    {
        case peak:
            return "Peak";
        case lowPass:
            return "Low Pass";
        case highPass:
            return "High Pass";
        case lowPassButterworth:
            return "Low Pass Butterworth";
        case highPassButterworth:
            return "High Pass Butterworth";
        case lowShelf:
            return "Low Shelf";
        case highShelf:
            return "High Shelf";
        default:
            return "???";
    }
}

// These bits decide which parameters createParameters makes and which ones updateActiveParameters
// marks active. The Butterworth types leave out Q because their design derives it from the order.
int IIRFilter::getTypeUses (int type) noexcept
{
    switch (type)
    {
        case peak:
        case lowShelf:
        case highShelf:
            return usesCutoff | usesQ | usesGain;
        case lowPass:
        case highPass:
            return usesCutoff | usesSlope | usesQ;
        case lowPassButterworth:
        case highPassButterworth:
            return usesCutoff | usesSlope;
        default:
            return usesCutoff;
    }
}

// Replaces the coefficients and section count but leaves the sections' states alone; clearing them
// is up to the caller.
void IIRFilter::design (CoefficientSet& set, int type, double fs, float cutoff, float slope, float q, float gainDecibels) noexcept
{
    set.sampleRate = fs;
    set.numSections = 0;

    // No design goes above half the sample rate: at 44100 Hz a cutoff of 24000 Hz becomes 22050
    // Hz.
    const auto f = std::min (0.5 * fs, (double) cutoff);
    // Each order adds 6 dB per octave. A slope of 30 gives order 5, which becomes one first-order
    // and two second-order sections; the upper limit keeps the count within the sections array.
    const auto order = juce::jlimit (1, 2 * maximumSections, juce::roundToInt (slope / 6.0f));
    const auto gainFactor = decibelsToGain ((double) gainDecibels);
    // The peak design divides by the root of the gain, so the gain must stay above zero.
    const auto safeGain = std::max (1.0e-15, gainFactor);
    const auto qd = (double) q;

    auto addFirstOrder = [&set] (const std::array<double, 4>& c) noexcept
    { set.sections[(size_t) set.numSections++].setFirstOrder (c); };
    auto addSecondOrder = [&set] (const std::array<double, 6>& c) noexcept
    { set.sections[(size_t) set.numSections++].setSecondOrder (c); };

    switch (type)
    {
        case peak:
            addSecondOrder (JuceDesigns::makePeakFilter (fs, f, qd, safeGain));
            break;

        case lowPass:
        case highPass:
        {
            const bool low = type == lowPass;
            // An odd order puts its first-order section at the head, the only place the kernel's
            // unrolled versions accept one.
            if (order % 2 == 1)
                addFirstOrder (low ? JuceDesigns::makeFirstOrderLowPass (fs, f) : JuceDesigns::makeFirstOrderHighPass (fs, f));
            // Every second-order section gets the same Q, so their resonances multiply: with Q 2
            // and 24 dB per octave, two sections of gain 2 give 4 at the cutoff, about 12 dB.
            const auto section = low ? JuceDesigns::makeLowPass (fs, f, qd) : JuceDesigns::makeHighPass (fs, f, qd);
            for (int k = 0; k < order / 2; ++k)
                addSecondOrder (section);
            break;
        }

        case lowPassButterworth:
        case highPassButterworth:
        {
            const bool low = type == lowPassButterworth;
            auto addResonant = [&] (double sectionQ)
            { addSecondOrder (low ? JuceDesigns::makeLowPass (fs, f, sectionQ) : JuceDesigns::makeHighPass (fs, f, sectionQ)); };

            if (order % 2 == 1)
            {
                addFirstOrder (low ? JuceDesigns::makeFirstOrderLowPass (fs, f) : JuceDesigns::makeFirstOrderHighPass (fs, f));
                // The Qs are spread so that the whole cascade is flat in the passband. Order 5
                // gives 0.618 and 1.618 beside the first-order section.
                for (int k = 1; k <= order / 2; ++k)
                    addResonant (1.0 / (2.0 * std::cos (k * juce::MathConstants<double>::pi / order)));
            }
            else
            {
                // An even order has no first-order section, so the angles shift by half a step:
                // order 4 gives Qs of about 0.541 and 1.307.
                for (int k = 0; k < order / 2; ++k)
                    addResonant (1.0 / (2.0 * std::cos ((2.0 * k + 1.0) * juce::MathConstants<double>::pi / (order * 2.0))));
            }
            break;
        }

        case lowShelf:
            addSecondOrder (JuceDesigns::makeLowShelf (fs, f, qd, safeGain));
            break;

        case highShelf:
            addSecondOrder (JuceDesigns::makeHighShelf (fs, f, qd, safeGain));
            break;

        default:
            break; // unknown type: no section, the signal passes
    }
}

//==============================================================================
IIRFilter::IIRFilter (int flagsToUse)
    : IIRFilter (allTypes(), flagsToUse, true)
{
}

// With a single type no type choice is made, and getSelectedType returns that type.
IIRFilter::IIRFilter (int filterType, int flagsToUse)
    : IIRFilter (std::vector<int>{filterType}, flagsToUse, true)
{
}

IIRFilter::IIRFilter (const std::vector<int>& types)
    : IIRFilter (types, withDisplayParameter, true)
{
}

// The other constructors delegate here; the unnamed bool only sets the signature apart. An empty
// list becomes one peak band, so that bandTypes has a first element to fall back on.
IIRFilter::IIRFilter (std::vector<int> types, int flagsToUse, bool)
    : Processor (1, 1)
    , flags (flagsToUse)
    , bandTypes (types.empty() ? std::vector<int>{peak} : std::move (types))
{
    // Parameters come first, since updateCoefficients reads the cutoff without a null check.
    createParameters();
    updateCoefficients();
}

IIRFilter::~IIRFilter()
{
    // The base class deletes the parameters after this body, so they are still valid here and must
    // not keep a pointer to the listener.
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

void IIRFilter::createParameters()
{
    // The union over all band types decides what exists. Peak together with Low Pass Butterworth
    // needs cutoff, slope, Q and gain, though neither type uses all four.
    int uses = 0;
    for (auto t : bandTypes)
        uses |= getTypeUses (t);

    bypassParam = new juce::AudioParameterBool (juce::ParameterID (bypassId, 1), "Bypass", false);
    addParameter (bypassParam);

    if ((flags & withDisplayParameter) != 0)
    {
        displayParam = new juce::AudioParameterBool (juce::ParameterID (displayId, 1), "Display in EQ curve view", true);
        addParameter (displayParam);
    }

    if (bandTypes.size() >= 2)
    {
        juce::StringArray names;
        for (auto t : bandTypes)
            names.add (getTypeName (t));
        // The choice's index is a position in bandTypes, not a type number; getSelectedType maps
        // it back.
        typeParam = new juce::AudioParameterChoice (juce::ParameterID (typeId, 1), "Type", names, 0);
        addParameter (typeParam);
    }

    if ((flags & wideCutoffRange) != 0)
    {
        cutoffParam = new juce::AudioParameterFloat (juce::ParameterID (cutoffId, 1), "Cutoff",
                                                     makeLogRange (wideCutoffMinimum, wideCutoffMaximum), 1000.0f,
                                                     makeAttributes ("Hz", textTwoDecimals));
        addParameter (cutoffParam);
    }
    else
    {
        // addParameter takes ownership, so the builder's smart pointer has to let go.
        cutoffParam = makeFrequencyParameter (juce::ParameterID (cutoffId, 1), "Cutoff", 1000.0f).release();
        addParameter (cutoffParam);
    }

    if ((uses & usesSlope) != 0)
    {
        // Steps of 6 make each setting a whole filter order, from 1 to 10 before the limit in
        // design.
        slopeParam = new juce::AudioParameterFloat (juce::ParameterID (slopeId, 1), "Slope",
                                                    juce::NormalisableRange<float> (6.0f, 60.0f, 6.0f, 1.0f), 12.0f,
                                                    juce::AudioParameterFloatAttributes().withLabel ("dB/oct"));
        addParameter (slopeParam);
    }

    if ((uses & usesQ) != 0)
    {
        qParam = new juce::AudioParameterFloat (juce::ParameterID (qId, 1), "Q",
                                                makeUnityCentredRange (0.1f, 10.0f), 1.0f,
                                                makeAttributes ({}, textThreeDecimals));
        addParameter (qParam);
    }

    if ((uses & usesGain) != 0)
    {
        gainParam = new juce::AudioParameterFloat (juce::ParameterID (gainId, 1), "Gain",
                                                   juce::NormalisableRange<float> (-24.0f, 24.0f, 0.0f, 1.0f), 0.0f,
                                                   makeAttributes ("dB", signedTextTwoDecimals));
        addParameter (gainParam);
    }

    crossFadeTimeParam = new juce::AudioParameterFloat (juce::ParameterID (crossFadeTimeId, 1), "Cross Fade Time",
                                                        juce::NormalisableRange<float> (1.0f / 44100.0f, 0.5f, 0.0f, crossFadeTenthOfASecondAtCentreSkew), 0.05f,
                                                        makeAttributes ("seconds", textThreeDecimals));
    addParameter (crossFadeTimeParam);

    for (auto* parameter : getParameters())
        parameter->addListener (this);

    updateActiveParameters();
}

int IIRFilter::getSelectedType() const noexcept
{
    if (typeParam != nullptr)
        return bandTypes[(size_t) juce::jlimit (0, (int) bandTypes.size() - 1, typeParam->getIndex())];
    return bandTypes.front();
}

// Designs from the current parameter values and hands the result to the crossfader. Callers may
// already hold the mutex, as parameterValueChanged does.
void IIRFilter::updateCoefficients()
{
    const juce::ScopedLock sl (mutex);

    const auto type = getSelectedType();
    const auto cutoff = cutoffParam->get();
    // A missing parameter means that no band type uses it, so its substitute has no effect on the
    // design.
    const auto slope = slopeParam != nullptr ? slopeParam->get() : 12.0f;
    const auto q = qParam != nullptr ? qParam->get() : 1.0f;
    const auto gain = gainParam != nullptr ? gainParam->get() : 0.0f;
    const auto fs = sampleRate;

    // Publishing inside the callback copies the very set the crossfader is given, so the curve and
    // the sound share one design.
    crossfader.pushState ([&] (CoefficientSet& set) noexcept
                          {
                              design (set, type, fs, cutoff, slope, q, gain);
                              publishDesign (set); });

    announceChange();
}

// Threads other than the message thread only raise a bit here; runMessageThreadWork sends the
// message later.
void IIRFilter::announceChange()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
    else
        messageThreadWork.raise (changeMessage);
}

void IIRFilter::runMessageThreadWork (std::uint32_t work)
{
    // Activity goes first, so that listeners told of the change find the flags up to date.
    if ((work & activityUpdate) != 0)
        updateActiveParameters();
    if ((work & changeMessage) != 0)
        sendChangeMessage();
}

void IIRFilter::updateActiveParameters()
{
    // With one type, every optional parameter was made for that type, so none needs to be switched
    // off.
    if (typeParam == nullptr)
        return;

    const auto uses = getTypeUses (getSelectedType());
    auto mark = [this] (juce::AudioProcessorParameter* p, bool active)
    {
        if (p != nullptr)
            setParameterActive (p->getParameterIndex(), active);
    };
    mark (cutoffParam, (uses & usesCutoff) != 0);
    mark (slopeParam, (uses & usesSlope) != 0);
    mark (qParam, (uses & usesQ) != 0);
    mark (gainParam, (uses & usesGain) != 0);
}

// Until endParameterRun, writes only note that a design is owed: cutoff, Q and gain written
// together cost one design instead of three. The mutex is released in between, so blocks keep
// playing the old design. This is a flag, not a count, so the first end closes the run.
void IIRFilter::beginParameterRun()
{
    const juce::ScopedLock sl (mutex);
    inParameterRun = true;
}

void IIRFilter::endParameterRun()
{
    const juce::ScopedLock sl (mutex);
    inParameterRun = false;
    designIfOwed();
}

// Called with the mutex held, so no write can slip in between clearing the flag and designing.
void IIRFilter::designIfOwed()
{
    if (designOwed)
    {
        designOwed = false;
        updateCoefficients();
    }
}

void IIRFilter::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (mutex);
    // Withdrawn first, because a render plan may read this flag instead of calling the filter; the
    // next block decides it anew.
    settled.store (Settled::no);

    // A bypass or cross-fade time written within a run meets the design the
    // writes before it made, as without the run.
    if (isParameter (bypassParam, parameterIndex) || isParameter (crossFadeTimeParam, parameterIndex))
        designIfOwed();

    if (isParameter (bypassParam, parameterIndex))
    {
        // Bypass alters the response curve but no coefficient, so listeners are told without a new
        // design.
        startBypassFade();
        announceChange();
        return;
    }

    if (isParameter (crossFadeTimeParam, parameterIndex))
    {
        crossfader.setCrossfadeTime ((double) crossFadeTimeParam->get());
        return;
    }

    if (isParameter (typeParam, parameterIndex))
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            updateActiveParameters();
        }
        else
        {
            // Activity flags are for views; they follow on the message thread.
            messageThreadWork.raise (activityUpdate);
        }
    }

    // All other parameters, the display switch included, lead to a design and its change message.
    if (inParameterRun)
        designOwed = true;
    else
        updateCoefficients();
}

// Sets the mix on its way: 0 is the dry signal, 1 the filtered one. A reversal in the middle of a
// fade starts from the mix reached so far.
void IIRFilter::startBypassFade()
{
    const bool bypassing = isBypassOn();
    const float target = bypassing ? 0.0f : 1.0f;

    // A repeated write of the same bypass value finds the mix at rest on its target and starts
    // nothing.
    if (!bypassFade.isSmoothing() && approximatelyEqual (bypassFade.getCurrentValue(), target))
        return;

    // Only a filter that stopped running has stale state to clear; one that is
    // still fading out keeps its state, so turning it back on cannot click.
    const bool wasSilentInBypass = !bypassFade.isSmoothing() && bypassHoldCountdown == 0 && bypassFade.getCurrentValue() == 0.0f;

    // At 48000 Hz the hold keeps the mix still for 2400 samples before the fade of another 2400.
    // Turning bypass off drops whatever is left of a hold.
    bypassHoldCountdown = (delayBypassFade && bypassing) ? juce::roundToInt (bypassHoldSeconds * sampleRate) : 0;
    bypassFade.setTargetValue (target);

    if (!bypassing && wasSilentInBypass)
        crossfader.reset();
}

// Jumps to the switch's position without a fade and sets the length of later fades from the sample
// rate.
void IIRFilter::resetBypassFade() noexcept
{
    bypassFade.reset ((int) std::floor (bypassFadeSeconds * sampleRate));
    bypassFade.setCurrentAndTargetValue (isBypassOn() ? 0.0f : 1.0f);
    bypassHoldCountdown = 0;
}

//==============================================================================
void IIRFilter::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    settled.store (Settled::no);

    // A zero, negative, infinite or NaN rate falls back to 44100, since the designs and fade
    // lengths are computed from it.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    // Blocks run in chunks of at most this many samples, so that the scratch
    // buffers need not grow with the host's block.
    const auto blockSize = std::clamp (maximumBlockSize, 1, maximumChunk);
    updateCoefficients();

    spec = {sampleRate, (juce::uint32) blockSize, 2};
    prepared = true;
    crossfader.prepare (spec);

    // This length is also the chunk length in processChannels. The lower clamp of 1 above keeps
    // that loop advancing even if the host announces empty blocks.
    dryBuffer.setSize (2, blockSize);
    monoScratch.setSize (1, blockSize);
    resetBypassFade();
}

void IIRFilter::reset()
{
    const juce::ScopedLock sl (mutex);
    // A reset within a parameter run makes the owed design first, so that the crossfader reset
    // below covers it too.
    designIfOwed();
    settled.store (Settled::no);
    crossfader.reset();
    resetBypassFade();
    if (!dryBuffer.hasBeenCleared())
        dryBuffer.clear();
}

void IIRFilter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    // Channels past the second are left untouched.
    if (buffer.getNumChannels() >= 2)
    {
        processChannels (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    }
    else if (buffer.getNumChannels() == 1)
    {
        // A mono block: filter it as the left channel, into a right channel nobody hears.
        const juce::ScopedLock sl (mutex);
        auto* left = buffer.getWritePointer (0);
        // Before prepareToPlay the scratch is empty, and the second condition ends the loop that
        // would otherwise step by zero. With a scratch of 256, a block of 600 runs as 256, 256 and
        // 88.
        for (int start = 0; start < numSamples && monoScratch.getNumSamples() > 0; start += monoScratch.getNumSamples())
        {
            const auto n = std::min (monoScratch.getNumSamples(), numSamples - start);
            // The right channel's states get the same input as the left's, so neither side falls
            // behind if stereo blocks follow.
            juce::FloatVectorOperations::copy (monoScratch.getWritePointer (0), left + start, n);
            processChannels (left + start, monoScratch.getWritePointer (0), n);
        }
    }
}

void IIRFilter::processChannels (float* left, float* right, int numSamples) noexcept
{
    // The mono path already holds this lock and takes it again. Held over all chunks, it makes a
    // parameter write wait for the end of the block.
    const juce::ScopedLock sl (mutex);

    // Before prepareToPlay there is nowhere to fade: leave the signal as it is.
    if (!prepared)
        return;

    const auto chunk = dryBuffer.getNumSamples();
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (left + start, right + start, std::min (chunk, numSamples - start));

    // Judged after the chunks, because a hold or fade may have ended in them. Only a bypass with
    // nothing left to fade reports that further blocks would pass unchanged.
    const bool mixing = bypassHoldCountdown > 0 || bypassFade.isSmoothing();
    settled.store (!mixing && isBypassOn() ? Settled::passes : Settled::no);
}

void IIRFilter::processChunk (float* left, float* right, int numSamples) noexcept
{
    // Decided once per chunk: if the fade ends partway, the remaining samples still go through the
    // blend, with the mix resting at its target. The chunk must fit into dryBuffer.
    const bool mixing = bypassHoldCountdown > 0 || bypassFade.isSmoothing();

    if (mixing)
    {
        // The crossfader overwrites its input, so the dry signal has to be saved before it runs.
        dryBuffer.copyFrom (0, 0, left, numSamples);
        dryBuffer.copyFrom (1, 0, right, numSamples);
    }

    // The filter stops only once bypass has fully faded; during hold and fade it keeps running.
    if (!mixing && isBypassOn())
        return;

    float* const channels[2] = {left, right};
    crossfader.process (channels, 2, numSamples);

    if (!mixing)
        return;

    const auto* dryL = dryBuffer.getReadPointer (0);
    const auto* dryR = dryBuffer.getReadPointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        float e;
        if (bypassHoldCountdown > 0)
        {
            // Reading the value without advancing it keeps the fade waiting until the hold has run
            // out.
            e = bypassFade.getCurrentValue();
            --bypassHoldCountdown;
        }
        else
        {
            e = bypassFade.getNextValue();
        }
        // The two weights add up to 1: with e = 0.25, a dry 0.8 and a filtered 0.4 give 0.6 + 0.1
        // = 0.7.
        left[i] = dryL[i] * (1.0f - e) + left[i] * e;
        right[i] = dryR[i] * (1.0f - e) + right[i] * e;
    }
}

//==============================================================================
void IIRFilter::publishDesign (const CoefficientSet& set) noexcept
{
    // The layout is the rate, the section count, then six words per section, so section 2 starts
    // at word 14. getMagnitudeResponse unpacks the same layout; change both together.
    decltype (publishedDesign)::Values words{};
    words[0] = set.sampleRate;
    words[1] = (double) set.numSections;
    for (int s = 0; s < set.numSections; ++s)
    {
        const auto& section = set.sections[(size_t) s];
        auto* w = words.data() + 2 + 6 * s;
        w[0] = (double) section.order;
        w[1] = section.b0;
        w[2] = section.b1;
        w[3] = section.b2;
        w[4] = section.a1;
        w[5] = section.a2;
    }
    publishedDesign.store (words);
}

void IIRFilter::getMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes, bool ignoreBypass) const
{
    magnitudes.clearQuick();
    // Starting at 1 gives a flat curve for a bypassed filter or an empty design; each section then
    // multiplies its own magnitude in.
    magnitudes.insertMultiple (0, 1.0, frequencies.size());

    if (!ignoreBypass && isBypassOn())
        return;

    // The curve is computed from this local copy, without holding the mutex that blocks need. It
    // uses the rate stored with the design, so coefficients and rate belong together.
    const auto words = publishedDesign.load();
    const auto sampleRateOfDesign = words[0];
    // The clamp keeps the reads below inside the words.
    const auto numSections = juce::jlimit (0, (int) maximumSections, (int) words[1]);
    for (int s = 0; s < numSections; ++s)
    {
        const auto* w = words.data() + 2 + 6 * s;
        Section section;
        section.order = (int) w[0];
        section.b0 = w[1];
        section.b1 = w[2];
        section.b2 = w[3];
        section.a1 = w[4];
        section.a2 = w[5];
        for (int i = 0; i < frequencies.size(); ++i)
            magnitudes.getReference (i) *= section.getMagnitudeForFrequency (frequencies[i], sampleRateOfDesign);
    }
}

IIRFilter::CoefficientSet IIRFilter::getNewestDesign()
{
    // Both locks are held while the set is copied, states included. The filter's mutex comes
    // first; code that needs both must keep this order. Without a newest state the result is a
    // default set.
    const juce::ScopedLock sl (mutex);
    const juce::ScopedLock crossfaderLock (crossfader.getLock());
    if (auto* set = crossfader.getNewestState())
        return *set;
    return {};
}
} // namespace zufx
