#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What a value field lets through to a parameter's reading of typed text. The readings
    (the parameters' own, which hosts call, and the fields' text functions) take the
    leading number of any text and make 0 of text without one, so the field checks first
    that the text is one number a float can hold, with or without a unit after it. */
namespace TypedValueText
{
/** The text as the readings should see it, a decimal comma read as a point ("-3,5 dB"
    gives "-3.5 dB"); nothing for text without digits, a number that overflows a float,
    or one that runs on into more digits, signs or points ("3-4", "1.2.3", "5e"). "-inf"
    and "-∞", the gain fields' own text for silence, pass as they are. */
std::optional<juce::String> readable (const juce::String& text);
} // namespace TypedValueText
