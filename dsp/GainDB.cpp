/*
 * The decibel parameter is turned into a linear factor on a reset or a parameter change, not per
 * sample, and blocks glide towards that factor through the ramp code shared with Gain. All of
 * these paths hold the mutex, so a block cannot meet a half-changed ramp.
 */
#include "dsp/GainDB.h"

#include "dsp/Gain.h"
#include "dsp/ParameterBuilders.h"

namespace zufx
{
GainDB::GainDB()
    : Processor (1, 1)
{
    // The range ends at 0 dB, so this gain can only attenuate; the default is unity.
    gainParameter = new juce::AudioParameterFloat (juce::ParameterID (gainId, 1),
                                                   "Gain",
                                                   juce::NormalisableRange<float> (-100.0f, 0.0f, 0.0f, 1.0f),
                                                   0.0f,
                                                   makeAttributes ("dB", signedTextTwoDecimals));
    addParameter (gainParameter);
    gainParameter->addListener (this);
}

GainDB::~GainDB()
{
    gainParameter->removeListener (this);
}

float GainDB::targetGain() const noexcept
{
    // -100 dB is exact silence, not 10^-5.
    return decibelsToGain (gainParameter->get());
}

void GainDB::prepareToPlay (double sampleRate, int)
{
    const juce::ScopedLock sl (mutex);
    ramp.reset (Gain::rampLengthFor (sampleRate));
    // Jumps to the parameter's value, so the first block does not glide in. The mutex is
    // re-entrant, so reset may take it again.
    reset();
}

void GainDB::reset()
{
    const juce::ScopedLock sl (mutex);
    ramp.setCurrentAndTargetValue (targetGain());
}

void GainDB::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (mutex);
    if (parameterIndex == gainParameter->getParameterIndex())
        ramp.setTargetValue (targetGain());
}

void GainDB::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);
    buffer.setNotClear();
    Gain::applyRamp (buffer, ramp);
}
} // namespace zufx
