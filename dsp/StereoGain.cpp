/*
 * Folds four gains and four polarity switches into four signed matrix entries, and mixes two
 * channels through them in place. A parameter change reaches parameterValueChanged, which only
 * moves the targets of the ramps it affects; processBlock steps those ramps, or multiplies by the
 * plain targets once all have settled. Ramps, prepare, reset and processing share the mutex, so a
 * block never sees a half-made change.
 */
#include "dsp/StereoGain.h"

#include "dsp/Gain.h"
#include "dsp/ParameterBuilders.h"

#include <algorithm>

namespace zufx
{
namespace
{
juce::AudioParameterBool* addBool (juce::AudioProcessor& processor, const char* id, const char* name)
{
    // The processor takes ownership in addParameter; the returned pointer is a borrowed one.
    auto* parameter = new juce::AudioParameterBool (juce::ParameterID (id, 1), name, false);
    processor.addParameter (parameter);
    return parameter;
}

juce::AudioParameterFloat* addGain (juce::AudioProcessor& processor, const char* id, const char* name, float defaultValue)
{
    auto parameter = makeGainParameter (juce::ParameterID (id, 1), name, 0.0f, plus24DecibelGain, defaultValue, makeGainAttributes());
    // The plain pointer is taken before release(), which leaves the unique_ptr empty.
    auto* raw = parameter.get();
    processor.addParameter (parameter.release());
    return raw;
}
} // namespace

StereoGain::StereoGain()
    : Processor (1, 1)
{
    invertInputs[0] = addBool (*this, invertInput0Id, "Invert Left Input");
    invertInputs[1] = addBool (*this, invertInput1Id, "Invert Right Input");
    gains[leftToLeft] = addGain (*this, gain0Id, "Left -> Left", 1.0f);
    gains[leftToRight] = addGain (*this, gain0x1Id, "Left -> Right", 0.0f);
    gains[rightToLeft] = addGain (*this, gain1x0Id, "Right -> Left", 0.0f);
    gains[rightToRight] = addGain (*this, gain1Id, "Right -> Right", 1.0f);
    invertOutputs[0] = addBool (*this, invertOutput0Id, "Invert Left Output");
    invertOutputs[1] = addBool (*this, invertOutput1Id, "Invert Right Output");

    // The ramps start on their targets, so the first block does not glide: with the defaults, the
    // matrix is 1, 0, 0, 1 and passes both channels unchanged.
    for (int e = 0; e < numEntries; ++e)
        ramps[(size_t) e].setCurrentAndTargetValue (targetOf (e));

    // Listening starts last, because the callback reads the parameter arrays and the ramps filled
    // in above.
    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

StereoGain::~StereoGain()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

bool StereoGain::entryUsesParameter (int entry, int parameterIndex) const noexcept
{
    // A gain belongs to one entry, an inversion to two: the left input's switch touches entries 0
    // and 1, the left output's entries 0 and 2.
    return gains[(size_t) entry]->getParameterIndex() == parameterIndex || invertInputs[(size_t) inputOf (entry)]->getParameterIndex() == parameterIndex || invertOutputs[(size_t) outputOf (entry)]->getParameterIndex() == parameterIndex;
}

float StereoGain::targetOf (int entry) const noexcept
{
    // One inversion flips the polarity; both cancel.
    const bool flip = invertInputs[(size_t) inputOf (entry)]->get() != invertOutputs[(size_t) outputOf (entry)]->get();
    // A gain of 0.5 becomes -0.5 with one switch on and stays 0.5 with both on.
    const float gain = gains[(size_t) entry]->get();
    return flip ? -gain : gain;
}

void StereoGain::prepareToPlay (double sampleRate, int)
{
    // reset() takes the same mutex again below, which works because a JUCE CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (mutex);
    for (auto& ramp : ramps)
        ramp.reset (Gain::rampLengthFor (sampleRate));
    reset();
}

void StereoGain::reset()
{
    const juce::ScopedLock sl (mutex);
    for (int e = 0; e < numEntries; ++e)
        ramps[(size_t) e].setCurrentAndTargetValue (targetOf (e));
}

void StereoGain::parameterValueChanged (int parameterIndex, float)
{
    // The value passed in is ignored: an entry combines three parameters, so targetOf reads them
    // all afresh.
    const juce::ScopedLock sl (mutex);
    for (int e = 0; e < numEntries; ++e)
        if (entryUsesParameter (e, parameterIndex))
            ramps[(size_t) e].setTargetValue (targetOf (e));
}

void StereoGain::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);
    buffer.setNotClear();
    // With fewer than two channels there is no pair to mix, so the samples stay as they are.
    if (buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const int numSamples = buffer.getNumSamples();

    // Settled gains: the same sums, without stepping four ramps per sample.
    if (std::none_of (ramps.begin(), ramps.end(), [] (const auto& ramp)
                      { return ramp.isSmoothing(); }))
    {
        const float ll = ramps[leftToLeft].getTargetValue(), lr = ramps[leftToRight].getTargetValue();
        const float rl = ramps[rightToLeft].getTargetValue(), rr = ramps[rightToRight].getTargetValue();
        for (int i = 0; i < numSamples; ++i)
        {
            // Both inputs are read before either output is written, since the right sum still
            // needs the old left sample.
            const float l = left[i];
            const float r = right[i];
            left[i] = ll * l + rl * r;
            right[i] = lr * l + rr * r;
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // All four ramps advance once per sample, so the entries glide in step.
        const float ll = ramps[leftToLeft].getNextValue();
        const float lr = ramps[leftToRight].getNextValue();
        const float rl = ramps[rightToLeft].getNextValue();
        const float rr = ramps[rightToRight].getNextValue();
        const float l = left[i];
        const float r = right[i];
        left[i] = ll * l + rl * r;
        right[i] = lr * l + rr * r;
    }
}
} // namespace zufx
