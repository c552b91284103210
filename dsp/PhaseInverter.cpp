/*
 * Negates the samples of each channel in place while holding mutex.
 */
#include "dsp/PhaseInverter.h"

#include "dsp/VectorOps.h"

namespace zufx
{
PhaseInverter::PhaseInverter()
    : Processor (1, 1)
{
}

void PhaseInverter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Negated silence is still silence, and getWritePointer() would drop the buffer's cleared
    // flag.
    if (buffer.hasBeenCleared())
        return;

    const juce::ScopedLock sl (mutex);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        vec::scale (data, -1.0f, data, (size_t) buffer.getNumSamples());
    }
}
} // namespace zufx
