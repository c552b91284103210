#include "ui/TypedValueText.h"

#include <cmath>
#include <limits>

namespace TypedValueText
{
namespace
{
bool isDigitAt (const juce::String& t, int i)
{
    return i < t.length() && juce::CharacterFunctions::isDigit (t[i]);
}

/** A unit after the number ("dB", "kHz", "%", "ms"): words only, no further number. */
bool isUnit (const juce::String& tail)
{
    for (auto c : tail)
        if (!(juce::CharacterFunctions::isLetter (c) || juce::CharacterFunctions::isWhitespace (c) || c == '%'))
            return false;
    return true;
}
} // namespace

std::optional<juce::String> readable (const juce::String& text)
{
    const auto t = text.trim();
    const juce::String minusInfinity = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    for (const auto& silence : {juce::String ("-inf"), minusInfinity})
        if (t.startsWithIgnoreCase (silence))
            return isUnit (t.substring (silence.length())) ? std::optional<juce::String> (t) : std::nullopt;

    juce::String number;
    int i = 0;
    if (t.startsWithChar ('+') || t.startsWithChar ('-'))
    {
        number << t[0];
        for (++i; i < t.length() && juce::CharacterFunctions::isWhitespace (t[i]); ++i)
        {
        }
    }

    bool digits = false, point = false;
    for (; i < t.length(); ++i)
    {
        const auto c = t[i];
        if (juce::CharacterFunctions::isDigit (c))
            digits = true;
        else if ((c == '.' || c == ',') && !point)
            point = true;
        else
            break;
        number << (c == ',' ? (juce::juce_wchar) '.' : c);
    }
    if (!digits)
        return std::nullopt;

    // An exponent needs its digits: "5e" is no number.
    if (i < t.length() && (t[i] == 'e' || t[i] == 'E'))
    {
        number << 'e';
        ++i;
        if (i < t.length() && (t[i] == '+' || t[i] == '-'))
            number << t[i++];
        if (!isDigitAt (t, i))
            return std::nullopt;
        for (; isDigitAt (t, i); ++i)
            number << t[i];
    }

    const auto tail = t.substring (i);
    if (!isUnit (tail))
        return std::nullopt;
    const double value = number.getDoubleValue();
    if (!(std::abs (value) <= (double) std::numeric_limits<float>::max()))
        return std::nullopt;
    return number + tail;
}
} // namespace TypedValueText
