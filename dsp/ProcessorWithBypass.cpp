/*
 * Runs an effect behind a switch that fades between its input and its processed output. A
 * parameter change only retargets bypassRamp; processBlock then moves the ramp sample by sample,
 * with 0 fully processed and 1 fully dry. Once settled, blocks go to either processActive or
 * processBypassed, and wasBypassed records that a reset is due before the effect runs again. The
 * mutex keeps parameter callbacks and blocks from touching this state together.
 */
#include "dsp/ProcessorWithBypass.h"

namespace zufx
{
ProcessorWithBypass::ProcessorWithBypass (int numInputs, int numOutputs)
    : Processor (numInputs, numOutputs)
{
    bypassParameter = new juce::AudioParameterBool (juce::ParameterID ("paramBypass", 1), "Bypass", false);
    addParameter (bypassParameter);
    bypassParameter->addListener (this);
}

ProcessorWithBypass::~ProcessorWithBypass()
{
    // setBypassParameter can leave this object listening to more than one parameter, so it is
    // removed from all of them.
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

void ProcessorWithBypass::setBypassParameter (juce::AudioParameterBool* parameter)
{
    jassert (parameter != nullptr);
    {
        const juce::ScopedLock sl (mutex);
        bypassParameter = parameter;
        bypassRamp.setCurrentAndTargetValue (parameter->get() ? 1.0f : 0.0f);
    }
    // Not under our lock: the parameter calls its listeners, which take our lock,
    // while holding its own, so the two must never be taken in the other order.
    parameter->addListener (this);
}

void ProcessorWithBypass::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    // At 44100 Hz the fade lasts 441 samples.
    bypassRamp.reset ((int) std::floor (sampleRate * 0.01));
    bypassRamp.setCurrentAndTargetValue (bypassParameter->get() ? 1.0f : 0.0f);
    dryBuffer.setSize (std::max (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                       std::max (1, maximumBlockSize));
    wasBypassed = false;
    prepared = true;
}

void ProcessorWithBypass::jumpToParameters()
{
    const juce::ScopedLock sl (mutex);
    bypassRamp.setCurrentAndTargetValue (bypassParameter->get() ? 1.0f : 0.0f);
}

void ProcessorWithBypass::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (mutex);
    if (bypassParameter == nullptr || parameterIndex != bypassParameter->getParameterIndex())
        return;

    const auto target = bypassParameter->get() ? 1.0f : 0.0f;
    if (prepared)
        bypassRamp.setTargetValue (target);
    else
        bypassRamp.setCurrentAndTargetValue (target);
}

bool ProcessorWithBypass::isSettledInBypass() const noexcept
{
    return !bypassRamp.isSmoothing() && bypassRamp.getCurrentValue() >= 1.0f;
}

void ProcessorWithBypass::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (mutex);
    const int numSamples = buffer.getNumSamples();

    if (!bypassRamp.isSmoothing())
    {
        // A settled ramp rests at 0 or 1, so the midpoint tells them apart.
        if (bypassRamp.getCurrentValue() < 0.5f)
        {
            if (wasBypassed)
            {
                resetAfterBypass();
                wasBypassed = false;
            }
            processActive (buffer, midi);
        }
        else
        {
            // Output channels without a matching input have no dry signal to pass on, so they are
            // silenced.
            for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
                buffer.clear (ch, 0, numSamples);
            processBypassed (buffer, midi);
            wasBypassed = true;
        }
        return;
    }

    // A block larger than prepared cannot be cross-faded from dryBuffer; the
    // host broke its promise, so finish the fade at once rather than allocate.
    if (numSamples > dryBuffer.getNumSamples() || buffer.getNumChannels() > dryBuffer.getNumChannels())
    {
        // With the ramp settled, the nested call takes the branch above and cannot come back here.
        bypassRamp.setCurrentAndTargetValue (bypassRamp.getTargetValue());
        processBlock (buffer, midi);
        return;
    }

    // The copy must precede processActive, which overwrites the buffer in place.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    if (wasBypassed)
    {
        resetAfterBypass();
        wasBypassed = false;
    }

    processActive (buffer, midi);

    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int j = 0; j < numSamples; ++j)
    {
        // One step per sample, shared by all channels. With e = 0.25, dry 0.8 and processed 0.4
        // give 0.2 + 0.3 = 0.5.
        const float e = bypassRamp.getNextValue();
        for (int k = 0; k < numOutputs; ++k)
        {
            auto* out = buffer.getWritePointer (k);
            out[j] = dryBuffer.getSample (k, j) * e + out[j] * (1.0f - e);
        }
    }
}
} // namespace zufx
