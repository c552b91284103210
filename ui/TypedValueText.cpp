#include "ui/TypedValueText.h"

#include "dsp/NumberText.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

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

/** Units that convert into one another: a kind and the size of one unit in the kind's base. */
struct Unit
{
    const char* name;
    const char* kind;
    double size;
};

constexpr Unit convertibleUnits[] = {
    {"Hz", "frequency", 1.0},
    {"kHz", "frequency", 1000.0},
    {"k", "frequency", 1000.0}, // "5k", and the frequency texts' own "5.4k Hz"
    {"ms", "time", 0.001},
    {"s", "time", 1.0},
};

const Unit* findUnit (const juce::String& name)
{
    for (const auto& unit : convertibleUnits)
        if (name.equalsIgnoreCase (unit.name))
            return &unit;
    return nullptr;
}

/** The number typed in `unit` converted to `fieldUnit`, nothing when it cannot be. */
std::optional<double> converted (double number, const juce::String& unit, const juce::String& fieldUnit)
{
    if (unit.isEmpty() || unit.equalsIgnoreCase (fieldUnit))
        return number;
    const auto* from = findUnit (unit);
    const auto* to = findUnit (fieldUnit);
    if (from == nullptr || to == nullptr || juce::String (from->kind) != to->kind)
        return std::nullopt;
    return number * from->size / to->size;
}

juce::String withoutSpaces (const juce::String& text)
{
    return text.removeCharacters (" \t\r\n");
}

/** One number and the unit after it (spaces taken out); silence is minus infinity with its
    unit. Nothing for anything else. */
struct Typed
{
    double number;
    juce::String unit;
    bool silence;
};

std::optional<Typed> read (const juce::String& text)
{
    const auto t = text.trim();
    const juce::String minusInfinity = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    for (const auto& silence : {juce::String ("-inf"), minusInfinity})
        if (t.startsWithIgnoreCase (silence))
        {
            const auto tail = t.substring (silence.length());
            if (!isUnit (tail))
                return std::nullopt;
            return Typed{-std::numeric_limits<double>::infinity(), withoutSpaces (tail), true};
        }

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
    // The state's reading: an exponent too long to read or a number past a double's
    // range is no number, and the value stays.
    const auto value = zufx::readNumber (number);
    if (!value)
        return std::nullopt;
    return Typed{*value, withoutSpaces (tail), false};
}
} // namespace

std::optional<double> valueIn (const juce::String& text, const juce::String& fieldUnit)
{
    const auto typed = read (text);
    if (!typed)
        return std::nullopt;
    const auto unitOfField = withoutSpaces (fieldUnit);
    // Silence is a level: only a dB field takes it.
    if (typed->silence && !unitOfField.equalsIgnoreCase ("dB"))
        return std::nullopt;
    return converted (typed->number, typed->unit, unitOfField);
}

juce::String unitOf (const juce::String& text)
{
    const auto typed = read (text);
    return typed ? typed->unit : juce::String();
}

juce::String numberText (double value)
{
    // Nine significant digits give back any float; the classic locale keeps the point.
    const double largest = std::numeric_limits<float>::max();
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (9);
    out << juce::jlimit (-largest, largest, value);
    return out.str();
}
} // namespace TypedValueText
