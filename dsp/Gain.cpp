/*
 * Each block is multiplied by a ramp that follows the gain parameter, so a change glides instead
 * of stepping. The parameter listener only sets the ramp's target; processBlock moves the ramp and
 * then publishes whether it has come to rest at unity or silence. Both hold the mutex, since they
 * may run on different threads.
 */
#include "dsp/Gain.h"

#include "dsp/ParameterBuilders.h"

namespace zufx
{
Gain::Gain (float maximumGain)
    : Processor (1, 1)
{
    auto parameter = makeGainParameter (juce::ParameterID (gainId, 1), "Gain", 0.0f, maximumGain, 1.0f, makeGainAttributes());
    gainParameter = parameter.get();
    addParameter (parameter.release());
    gainParameter->addListener (this);
}

Gain::~Gain()
{
    gainParameter->removeListener (this);
}

int Gain::rampLengthFor (double sampleRate) noexcept
{
    // At 22050 Hz, 220.5 is floored to 220 steps; a negative rate gives 0.
    return std::max (0, (int) std::floor (0.01 * sampleRate));
}

void Gain::applyRamp (juce::AudioBuffer<float>& buffer, LinearRamp<float>& ramp) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numRamped = std::min (2, buffer.getNumChannels());

    int i = 0;
    for (; i < numSamples && ramp.isSmoothing(); ++i)
    {
        const float g = ramp.getNextValue();
        for (int ch = 0; ch < numRamped; ++ch)
            buffer.getWritePointer (ch)[i] *= g;
    }

    // With 480 steps left and a block of 512, the loop takes 480 samples and this call the last
    // 32.
    if (i < numSamples)
        zufx::applyGain (buffer, i, numSamples - i, ramp.getTargetValue());
}

void Gain::prepareToPlay (double sampleRate, int)
{
    const juce::ScopedLock sl (mutex);
    ramp.reset (rampLengthFor (sampleRate));
    reset();
}

void Gain::reset()
{
    const juce::ScopedLock sl (mutex);
    settled.store (Settled::no);
    ramp.setCurrentAndTargetValue (gainParameter->get());
}

void Gain::parameterValueChanged (int, float)
{
    const juce::ScopedLock sl (mutex);
    settled.store (Settled::no);
    ramp.setTargetValue (gainParameter->get());
}

void Gain::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);
    buffer.setNotClear();
    applyRamp (buffer, ramp);

    // As applyGain treats the target: near unity nothing, at 0 a clear.
    auto state = Settled::no;
    // A ramp at rest on 0.5 still has to scale its blocks, so it stays Settled::no.
    if (const auto target = ramp.getTargetValue(); !ramp.isSmoothing() && buffer.getNumChannels() <= getTotalNumOutputChannels())
        state = approximatelyEqual (target, 1.0f) ? Settled::passes : (target == 0.0f ? Settled::silent : Settled::no);
    settled.store (state);
}
} // namespace zufx
