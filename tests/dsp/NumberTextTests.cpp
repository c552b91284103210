#include "dsp/NumberText.h"

#include <gtest/gtest.h>

#include <optional>

namespace numbertexttests
{
std::string shown (std::optional<double> number)
{
    return number ? juce::String (*number, 17).toStdString() : std::string ("nothing");
}

TEST (NumberText, ReadsNumbersWholeOrLeadingAndRefusesWhatJucesReaderMisreads)
{
    const std::optional<double> none;
    const struct
    {
        juce::String text;
        std::optional<double> whole, leading;
    } cases[] = {
        {"7", 7.0, 7.0},
        {" -0.25e1 ", -2.5, -2.5},
        {"+7", 7.0, 7.0},
        {".5", 0.5, 0.5},
        {"7.", 7.0, 7.0},
        {"1E1", 10.0, 10.0},
        // An exponent of four digits is read; five or more are refused, zeros ahead aside.
        {"1e-9999", 0.0, 0.0},
        {"1e-10000", none, none},
        {"5e-00000", 5.0, 5.0},
        {"1e0000300", 1.0e300, 1.0e300},
        {"50e4294967295", none, none},
        {"7e-4294967295", none, none},
        {"3e-99999999999", none, none},
        // Past a double's range, or no number at all.
        {"1e999", none, none},
        {"-1e999", none, none},
        {"1" + juce::String::repeatedString ("0", 400), none, none},
        {"nan", none, none},
        {"-inf", none, none},
        {"Infinity", none, none},
        {"", none, none},
        {"abc", none, none},
        {"-", none, none},
        {".", none, none},
        {"- 2", none, none},
        {"x5", none, none},
        // Whatever follows the number: a unit for the leading reading, junk for the whole.
        {"10.5x", none, 10.5},
        {"-6.02 dB", none, -6.02},
        {"5.4k", none, 5.4},
        {"1.2.3", none, 1.2},
        {"5e", none, 5.0},
        {"5e+ k", none, 5.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (shown (zufx::readNumber (c.text)), shown (c.whole)) << "whole \"" << c.text.substring (0, 20) << "\"";
        EXPECT_EQ (shown (zufx::readLeadingNumber (c.text)), shown (c.leading)) << "leading \"" << c.text.substring (0, 20) << "\"";
    }
}
} // namespace numbertexttests
