/*
 * Each conditional form compares the wanted value with the held one and, on a difference, passes a
 * normalised value to setAndNotify(), where the write happens.
 */
#include "dsp/ParameterWrites.h"

#include "dsp/Numeric.h"

namespace zufx
{
namespace
{
float clampToRange (const juce::RangedAudioParameter& parameter, float plain)
{
    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit (range.start, range.end, plain);
}
} // namespace

void setAndNotify (juce::AudioProcessorParameter& parameter, float normalised)
{
    // Stored first, so a listener that reads the parameter back sees the new value.
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

bool setIfDiffers (juce::RangedAudioParameter* parameter, float plain)
{
    if (parameter == nullptr)
        return false;

    // Clamped before comparing: with a range of 1 to 100, asking for 250 while at 100 changes
    // nothing.
    const auto normalised = parameter->convertTo0to1 (clampToRange (*parameter, plain));
    if (approximatelyEqual (normalised, parameter->getValue()))
        return false;

    setAndNotify (*parameter, normalised);
    return true;
}

bool setPlainIfDiffers (juce::AudioParameterFloat* parameter, float plain)
{
    if (parameter == nullptr)
        return false;

    const auto clamped = clampToRange (*parameter, plain);
    if (approximatelyEqual (parameter->get(), clamped))
        return false;

    setAndNotify (*parameter, parameter->convertTo0to1 (clamped));
    return true;
}

bool switchIfDiffers (juce::AudioProcessorParameter* parameter, bool on)
{
    // A held 0.7 already counts as on, so it stays 0.7 instead of moving to 1.
    if (parameter == nullptr || (parameter->getValue() >= 0.5f) == on)
        return false;

    setAndNotify (*parameter, on ? 1.0f : 0.0f);
    return true;
}
} // namespace zufx
