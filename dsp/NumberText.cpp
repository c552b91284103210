/*
 * Scans text for the end of a plain decimal number, then hands only that stretch to JUCE's reader.
 * Both public readers share this path and differ only in whether anything but blanks may follow
 * the number.
 */
#include "dsp/NumberText.h"

#include <cmath>

namespace zufx
{
namespace
{
constexpr int longestReadableExponent = 4;

using NumberTextPointer = juce::String::CharPointerType;

/** Where the number that starts at p ends; nothing when none starts there or its
    exponent is too long to read. */
std::optional<NumberTextPointer> numberEnd (NumberTextPointer p)
{
    if (*p == '+' || *p == '-')
        ++p;

    auto digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            ++digits;
    // A lone sign or point is refused, while "5." and ".5" pass because a digit on either side is
    // enough.
    if (digits == 0)
        return std::nullopt;

    if (*p != 'e' && *p != 'E')
        return p;
    auto exponent = p + 1;
    if (*exponent == '+' || *exponent == '-')
        ++exponent;
    if (!exponent.isDigit())
        return p;

    // Leading zeros don't count towards the limit: "1e00005" has one exponent digit, "1e10000" has
    // five and is refused.
    while (*exponent == '0')
        ++exponent;
    auto exponentDigits = 0;
    for (; exponent.isDigit(); ++exponent)
        ++exponentDigits;
    if (exponentDigits > longestReadableExponent)
        return std::nullopt;
    return exponent;
}

std::optional<double> finiteNumber (double value)
{
    if (!std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<double> readNumberIn (const juce::String& text, bool whole)
{
    auto start = text.getCharPointer();
    start.incrementToEndOfWhitespace();
    const auto end = numberEnd (start);
    if (!end)
        return std::nullopt;

    if (whole)
    {
        auto rest = *end;
        rest.incrementToEndOfWhitespace();
        if (!rest.isEmpty())
            return std::nullopt;
    }
    // A four-digit exponent passes the scan but can still exceed a double's range, as "1e9999"
    // does.
    return finiteNumber (juce::String (start, *end).getDoubleValue());
}
} // namespace

std::optional<double> readNumber (const juce::String& text)
{
    return readNumberIn (text, true);
}

std::optional<double> readLeadingNumber (const juce::String& text)
{
    return readNumberIn (text, false);
}
} // namespace zufx
