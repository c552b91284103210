#include "ui/OutputGainText.h"

#include "dsp/NumberText.h"

#include <cmath>

namespace OutputGainText
{
namespace
{
juce::String minusInfinity()
{
    return juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
}
} // namespace

juce::String outputGainToText (float decibels, int maximumLength)
{
    juce::ignoreUnused (maximumLength);
    if (decibels > -79.9f)
        return juce::String (decibels, 1);
    return minusInfinity();
}

float outputGainFromText (const juce::String& text)
{
    const auto t = text.trim();
    if (t.startsWithIgnoreCase ("-inf") || t.startsWith (minusInfinity()))
        return floorDecibels;
    // The leading number only: "-12.5 dB" is -12.5; "abc", an overflowing number or
    // one the guarded reader cannot read is 0.
    const auto value = (float) zufx::readLeadingNumber (t).value_or (0.0);
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace OutputGainText
