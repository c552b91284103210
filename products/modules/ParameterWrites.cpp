/*
 * Reads host parameters and writes processor parameters; a write stores the new value before
 * telling the listeners, so one that reads back sees the new value.
 */
#include "ParameterWrites.h"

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
    // The cast reaches the base class's public getValue, since AudioParameterChoice keeps its own
    // private. Rounding instead of truncating turns 2.9999998 into index 3.
    return (int) std::nearbyint (parameter->convertFrom0to1 (static_cast<const juce::AudioProcessorParameter*> (parameter)->getValue()));
}

float plainValue (const juce::RangedAudioParameter* parameter) noexcept
{
    return parameter == nullptr ? 0.0f : parameter->convertFrom0to1 (parameter->getValue());
}

void switchWrite (juce::AudioProcessorParameter* target, bool wanted)
{
    if (target == nullptr || isOn (target) == wanted)
        return;

    const auto value = wanted ? 1.0f : 0.0f;
    target->setValue (value);
    target->sendValueChangedMessageToListeners (value);
}

void valueWrite (juce::RangedAudioParameter* target, float wanted)
{
    if (target == nullptr)
        return;

    const auto& range = target->getNormalisableRange();
    // Clamping comes first: on a range from 0 to 1 a wanted 1.4 becomes 1.0 and compares equal to
    // a target already at its top.
    const auto normalised = target->convertTo0to1 (juce::jlimit (range.start, range.end, wanted));
    if (zufx::approximatelyEqual (normalised, target->getValue()))
        return;

    target->setValue (normalised);
    target->sendValueChangedMessageToListeners (normalised);
}
