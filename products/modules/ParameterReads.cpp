/*
 * Reads host parameters as a switch, an index or a plain value, with a fallback for null so that
 * callers need no check of their own.
 */
#include "ParameterReads.h"

#include "dsp/Numeric.h"

#include <cmath>

bool isOn (const juce::AudioProcessorParameter* parameter) noexcept
{
    return parameter != nullptr && parameter->getValue() >= 0.5f;
}

int choiceIndex (const juce::AudioParameterChoice* parameter) noexcept
{
    if (parameter == nullptr)
        return 0;
    // Rounds because a plain cast would turn 1.9999 into 1. The cast to the base class is needed
    // as AudioParameterChoice makes getValue private.
    return (int) std::nearbyint (parameter->convertFrom0to1 (static_cast<const juce::AudioProcessorParameter*> (parameter)->getValue()));
}

float plainValue (const juce::RangedAudioParameter* parameter) noexcept
{
    return parameter == nullptr ? 0.0f : parameter->convertFrom0to1 (parameter->getValue());
}
