#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/*  Numbers in text from outside: a host's state or text, a preset, a typed value.
    JUCE's reader takes any text as a number ("10.5x", "" and "nan" among them) and sums
    an exponent's digits in an int, which overflows past nine of them (undefined
    behaviour, then a wrong number: "50e4294967295" reads 5). These readers hand it
    only digits with an optional sign, point and exponent, the exponent at most four
    digits long (zeros ahead aside: five put any number past a double's range, and no
    value of ours has more than three), and give nothing for a result that is not finite. */

namespace zufx
{
/** The number that is the whole text, blanks around it aside; nothing for any other text. */
std::optional<double> readNumber (const juce::String& text);

/** The number the text starts with, blanks ahead aside, whatever follows it (a unit:
    "-6.02 dB", "5.4k"); an "e" without digits after it ends the number before it. */
std::optional<double> readLeadingNumber (const juce::String& text);
} // namespace zufx
