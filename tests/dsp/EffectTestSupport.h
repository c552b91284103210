#pragma once

#include "dsp/Processor.h"

#include <stdexcept>

// Small helpers shared by the effect-processor tests.
namespace fxtest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline juce::RangedAudioParameter& parameter (zufx::Processor& processor, const juce::String& id)
{
    auto* p = processor.findParameter (id);
    if (p == nullptr)
        throw std::logic_error ("no parameter " + id.toStdString());
    return *p;
}

/** Sets a parameter to a plain value the way a host or preset does, so the
    processor's listener runs at once. */
inline void set (zufx::Processor& processor, const juce::String& id, float plainValue)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

/** The plain value a float parameter holds, as the processor reads it. */
inline float floatValue (zufx::Processor& processor, const juce::String& id)
{
    auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (processor, id));
    if (p == nullptr)
        throw std::logic_error ("not a float parameter: " + id.toStdString());
    return p->get();
}

/** Runs the whole buffer through the processor in blocks of the given size. */
inline void process (zufx::Processor& processor, juce::AudioBuffer<float>& buffer, int maxBlock = blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += maxBlock)
    {
        const int length = std::min (maxBlock, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (view, midi);
    }
}

/** A buffer of constant value on the given channels. */
inline juce::AudioBuffer<float> constant (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}

inline float toDecibels (float gain)
{
    return 20.0f * std::log10 (gain);
}
inline float fromDecibels (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}
} // namespace fxtest
