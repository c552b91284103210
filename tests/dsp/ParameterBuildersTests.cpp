/*
 * Checks how parameter values turn into text, back from text, and to and from the normalised 0 ..
 * 1 a host works with. The first tests run tables of inputs and expected results through the
 * conversion functions; the middle ones build parameters and ranges with the factory functions and
 * look at centre, ends, label and text. The later tests play the host: they set a normalised
 * value, read the plain value, and load it again as a saved state would. Four of them share the
 * list of ranges from rangesOfEveryKind, so a new kind of range added there is covered by these
 * four at once. Host calls go through a JUCE base class, since the JUCE parameter classes override
 * them privately.
 */
#include "dsp/ParameterBuilders.h"

#include "dsp/Numeric.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The three bytes after the minus are the UTF-8 form of one character, U+221E. CharPointer_UTF8
// makes JUCE decode them; the plain const char* constructor expects ASCII.
const juce::String minusInf = juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));

// One row of the ValueTexts table. The function's name is kept as text beside the pointer, because
// a pointer alone would not tell which function failed.
struct TextCase
{
    const char* function;
    zufx::ValueToTextFunction toText;
    float value;
    juce::String expected;
};

// Gives shortNumberText the (value, length) signature the table's function pointer needs; the
// length is dropped.
juce::String shortNumber (float value, int)
{
    return zufx::shortNumberText (value);
}
} // namespace

// The rows fix rounding, sign and floor together, so a change to one formatting helper may show in
// several functions' rows.
TEST (ParameterBuilders, ValueTexts)
{
    using namespace zufx;
    // Signs follow the rounded text: -0.004 at two decimals is "0.00", with neither minus nor
    // plus. Gain 2 is 20 * log10 (2) = 6.0206, so "+6.02". Only a gain of exactly 0 gives the
    // infinity sign; 0.000001 would be -120 dB but stops at "-100.00", as do negative gains and
    // NaN. Short numbers are cut after rounding to two decimals: 5.46 gives "5.4", yet 9.996
    // becomes 10.00 and gives "10". Whole percents drop the fraction, 12.5 to "12". Frequencies
    // change to k at 999.5, so "1000" does not appear.
    const TextCase cases[] = {
        {"textOneDecimal", textOneDecimal, 10.0f, "10.0"},
        {"textOneDecimal", textOneDecimal, -0.26f, "-0.3"},
        {"textTwoDecimals", textTwoDecimals, 2.0f, "2.00"},
        {"textThreeDecimals", textThreeDecimals, -43.3552f, "-43.355"},
        {"textFourDecimals", textFourDecimals, 0.12345f, "0.1235"},

        {"signedTextTwoDecimals", signedTextTwoDecimals, 0.93f, "+0.93"},
        {"signedTextTwoDecimals", signedTextTwoDecimals, 0.004f, "0.00"},
        {"signedTextTwoDecimals", signedTextTwoDecimals, -0.004f, "0.00"},
        {"signedTextTwoDecimals", signedTextTwoDecimals, -1.5f, "-1.50"},
        {"signedTextThreeDecimals", signedTextThreeDecimals, -0.0004f, "0.000"},
        {"signedTextThreeDecimals", signedTextThreeDecimals, 24.0f, "+24.000"},

        {"gainToText", gainToText, 0.0f, minusInf},
        {"gainToText", gainToText, 1.0f, "0.00"},
        {"gainToText", gainToText, 2.0f, "+6.02"},
        {"gainToText", gainToText, 0.5f, "-6.02"},
        {"gainToText", gainToText, 0.000001f, "-100.00"},
        {"gainToText", gainToText, 1.00001f, "0.00"},
        {"gainToText", gainToText, 0.9999f, "0.00"},
        {"gainToText", gainToText, -1.0f, "-100.00"},
        {"gainToText", gainToText, std::numeric_limits<float>::quiet_NaN(), "-100.00"},

        {"gainToShortText", gainToShortText, 1.0f, "0.0"},
        {"gainToShortText", gainToShortText, 2.0f, "+6.0"},
        {"gainToShortText", gainToShortText, 3.981072f, "+12"},
        {"gainToShortText", gainToShortText, 0.001f, "-60"},
        {"gainToShortText", gainToShortText, 0.0f, minusInf},

        {"shortNumberText", shortNumber, 5.4f, "5.4"},
        {"shortNumberText", shortNumber, 5.46f, "5.4"},
        {"shortNumberText", shortNumber, 0.93f, "0.9"},
        {"shortNumberText", shortNumber, 12.04f, "12"},
        {"shortNumberText", shortNumber, 9.996f, "10"},
        {"shortNumberText", shortNumber, 123.4f, "123"},
        {"shortNumberText", shortNumber, 1234.5f, "123"},
        {"shortNumberText", shortNumber, -6.02f, "-6.0"},
        {"shortNumberText", shortNumber, 0.0f, "0.0"},
        {"shortNumberText", shortNumber, 100.0f, "100"},

        {"signedShortText", signedShortText, 0.004f, "0.0"},
        {"signedShortText", signedShortText, -0.004f, "0.0"},
        {"signedShortText", signedShortText, 5.46f, "+5.4"},
        {"signedShortText", signedShortText, -12.0f, "-12"},

        {"percentToIntegerText", percentToIntegerText, 0.25f, "25"},
        {"percentToIntegerText", percentToIntegerText, 0.125f, "12"},
        {"percentToIntegerText", percentToIntegerText, -0.5f, "-50"},
        {"signedPercentToIntegerText", signedPercentToIntegerText, 0.25f, "+25"},
        {"signedPercentToIntegerText", signedPercentToIntegerText, -0.5f, "-50"},
        {"signedPercentToIntegerText", signedPercentToIntegerText, 0.009f, "0"},
        {"signedPercentToIntegerText", signedPercentToIntegerText, -0.009f, "0"},
        {"percentToTextOneDecimal", percentToTextOneDecimal, 0.25f, "25.0"},
        {"percentToTextTwoDecimals", percentToTextTwoDecimals, 0.25f, "25.00"},

        {"frequencyToText", frequencyToText, 440.0f, "440"},
        {"frequencyToText", frequencyToText, 999.4f, "999"},
        {"frequencyToText", frequencyToText, 999.5f, "1.0k"},
        {"frequencyToText", frequencyToText, 999.6f, "1.0k"},
        {"frequencyToText", frequencyToText, 1000.0f, "1.0k"},
        {"frequencyToText", frequencyToText, 5400.0f, "5.4k"},
        {"frequencyToText", frequencyToText, 20000.0f, "20.0k"},
    };

    // The length passed is 3, yet rows such as "-43.355" expect more characters: these functions
    // do not shorten their text to the length asked for.
    for (const auto& c : cases)
        EXPECT_EQ (c.toText (c.value, 3), c.expected) << c.function << " (" << c.value << ")";
}

// Guards the decoding: bytes taken one by one would give four characters, the minus and three
// more.
TEST (ParameterBuilders, InfinityIsOneCharacter)
{
    EXPECT_EQ (zufx::minusInfinityText().length(), 2);
    EXPECT_EQ (zufx::minusInfinityText()[1], (juce::juce_wchar) 0x221e);
    // toStdString gives UTF-8 again, so the comparison is on the original bytes and does not
    // depend on how two juce::Strings compare.
    EXPECT_EQ (zufx::gainToText (0.0f, 100).toStdString(), "-\xe2\x88\x9e");
}

// The counterpart of ValueTexts: text as a user may type it, with units, spaces and either case,
// becomes a plain value.
TEST (ParameterBuilders, TextToValue)
{
    using namespace zufx;
    struct Case
    {
        const char* function;
        zufx::TextToValueFunction fromText;
        juce::String text;
        float expected; // NaN: no value, the parameter keeps its own
    };
    // NaN is the functions' way to report a text without a usable number, since 0 is a real
    // result, such as silence.
    const auto noNumber = std::numeric_limits<float>::quiet_NaN();
    // -100 dB and below read as gain 0, so the floor that gainToText writes comes back as silence.
    // The huge exponents test overflow: 4294967295 is 2^32 - 1, which wraps to -1 in a 32-bit int,
    // and "50e4294967295" would then pass as 5. A k multiplies by 1000, so "5.4k" is 5400, but a k
    // without digits is no number.
    const Case cases[] = {
        {"gainFromText", gainFromText, minusInf, 0.0f},
        {"gainFromText", gainFromText, "-inf", 0.0f},
        {"gainFromText", gainFromText, "-INF", 0.0f},
        {"gainFromText", gainFromText, " -inf dB", 0.0f},
        {"gainFromText", gainFromText, "  " + minusInf + " dB", 0.0f},
        {"gainFromText", gainFromText, "+6.02", 2.0f},
        {"gainFromText", gainFromText, "+12", 3.981072f},
        {"gainFromText", gainFromText, " -6.02 dB", 0.5f},
        {"gainFromText", gainFromText, "0.00", 1.0f},
        {"gainFromText", gainFromText, "-100", 0.0f},
        {"gainFromText", gainFromText, "-120", 0.0f},
        {"gainFromText", gainFromText, "abc", noNumber},
        {"gainFromText", gainFromText, "50e4294967295", noNumber},

        {"percentFromText", percentFromText, "25", 0.25f},
        {"percentFromText", percentFromText, "-50 %", -0.5f},
        {"percentFromText", percentFromText, "abc", noNumber},
        {"percentFromText", percentFromText, "50e4294967295", noNumber},
        {"percentFromText", percentFromText, "7e-4294967295", noNumber},

        {"frequencyFromText", frequencyFromText, "440", 440.0f},
        {"frequencyFromText", frequencyFromText, "5.4k", 5400.0f},
        {"frequencyFromText", frequencyFromText, "2K", 2000.0f},
        {"frequencyFromText", frequencyFromText, "1.6 kHz", 1600.0f},
        {"frequencyFromText", frequencyFromText, "k", noNumber},
        {"frequencyFromText", frequencyFromText, "7e-4294967295k", noNumber},
    };

    for (const auto& c : cases)
    {
        // NaN is unequal to itself, so it needs its own check. The tolerance for numbers is mostly
        // relative, because the texts are rounded: "+6.02" gives 1.99986, which is 0.00014 from 2
        // and within the 0.0004 allowed. The small absolute part keeps the tolerance above zero
        // when 0 is expected.
        if (std::isnan (c.expected))
            EXPECT_TRUE (std::isnan (c.fromText (c.text))) << c.function << " (\"" << c.text << "\"): no value";
        else
            EXPECT_NEAR (c.fromText (c.text), c.expected, std::abs (c.expected) * 2.0e-4f + 1.0e-7f)
                << c.function << " (\"" << c.text << "\")";
    }
}

// The four parameters read text in different ways: percent, gain, frequency, and the parameter's
// own reading with no function given.
TEST (ParameterBuilders, FloatParametersKeepTheirValueForTextsThatNameNoNumber)
{
    // As a host's text-to-value meets them: never NaN, and the value fields' rule
    // (a text without a number changes nothing). A finite number is clamped.
    std::unique_ptr<juce::AudioParameterFloat> parameters[] = {
        std::make_unique<zufx::FloatParameter> (juce::ParameterID{"percent", 1}, "Percent", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                zufx::makeAttributes ("%", zufx::percentToIntegerText, zufx::percentFromText)),
        zufx::makeLinearGainParameter ({"gain", 1}, "Gain", zufx::gainToShortText),
        zufx::makeFrequencyParameter ({"frequency", 1}, "Frequency", 1000.0f),
        std::make_unique<zufx::FloatParameter> (juce::ParameterID{"plain", 1}, "Plain", juce::NormalisableRange<float> (-1.0f, 1.0f, 0.0f, 0.4f), 0.0f),
    };
    for (auto& parameter : parameters)
    {
        auto& p = static_cast<juce::AudioProcessorParameter&> (*parameter);
        // 0.3 is neither an end of the range nor the default of any of the four, so falling back
        // to one of those would be noticed.
        p.setValue (0.3f);
        for (const auto* text : {"nan", "NaN", "-nan", "inf", "+inf", "Infinity", "1e999", "abc", "50e4294967295", "7e-4294967295"})
            EXPECT_FLOAT_EQ (p.getValueForText (text), 0.3f) << parameter->paramID << " \"" << text << "\"";
        // These may give a number, so only the limits are checked. NaN would fail too, as both
        // comparisons are false for it.
        for (const auto* text : {"-inf", "-1e999", "1e30", "-1e30"})
        {
            const auto value = p.getValueForText (text);
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->paramID << " \"" << text << "\": " << value;
        }
    }
    // 250 % is the plain value 2.5, which is clamped to the range's end 1 and so normalises to 1.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (*parameters[0]).getValueForText ("250"), 1.0f);
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (*parameters[1]).getValueForText ("-inf"), 0.0f) << "silence";
    // Asked directly, the function reports NaN; it is the parameter that turns this into its
    // present value.
    EXPECT_TRUE (std::isnan (zufx::gainFromText ("nan"))) << "no level, not silence";
}

// getValueForText only converts and does not set, so both parameters keep their starting values
// through the whole test.
TEST (ParameterBuilders, SwitchesAndChoicesKeepTheirValueForTextsThatNameNone)
{
    zufx::ToggleParameter toggle ({"toggle", 1}, "Toggle", true);
    // The start is index 1 of 0 .. 2, which normalises to 0.5. It differs from the first choice at
    // 0, so an unknown name taken as the first choice would fail.
    zufx::ChoiceParameter choice ({"choice", 1}, "Choice", {"Room", "Hall", "Plate"}, 1);
    auto& t = static_cast<juce::AudioProcessorParameter&> (toggle);
    auto& c = static_cast<juce::AudioProcessorParameter&> (choice);
    // Besides words that match nothing, the list has numbers no integer type can hold: twenty
    // nines exceed even 64 bits.
    for (const auto* text : {"abc", "", "nan", "1e999", "99999999999999999999", "50e4294967295", "Cathedral"})
    {
        EXPECT_EQ (t.getValueForText (text), 1.0f) << "\"" << text << "\"";
        EXPECT_EQ (c.getValueForText (text), 0.5f) << "\"" << text << "\"";
    }
    struct Case
    {
        const char* text;
        float value;
    };
    // Numbers count by their whole part: "0.5" is off and "-2" is on. This differs from a host
    // value, where 0.5 already switches on.
    for (const auto& k : {Case{"off", 0.0f}, Case{"No", 0.0f}, Case{"0", 0.0f}, Case{"0.5", 0.0f}, Case{"on", 1.0f}, Case{"TRUE", 1.0f}, Case{"1", 1.0f}, Case{"-2", 1.0f}})
        EXPECT_EQ (t.getValueForText (k.text), k.value) << k.text;
    EXPECT_EQ (c.getValueForText ("Plate"), 1.0f);
    EXPECT_EQ (c.getValueForText ("Room"), 0.0f);
}

// Writes a level as text and reads it back, which ties gainToText and gainFromText to the same
// decibel scale.
TEST (ParameterBuilders, GainTextRoundTrips)
{
    // The sweep starts above -100 dB on purpose: that level reads back as gain 0, whose logarithm
    // is minus infinity.
    for (float dB = -99.0f; dB <= 24.0f; dB += 0.37f)
    {
        const auto gain = std::pow (10.0f, dB / 20.0f);
        const auto back = zufx::gainFromText (zufx::gainToText (gain, 0));
        // Two decimals are off by at most 0.005 dB; the extra 0.0001 leaves room for float error
        // in the powers and logarithms.
        EXPECT_NEAR (20.0f * std::log10 (back), 20.0f * std::log10 (gain), 0.0051f) << dB;
    }
}

TEST (ParameterBuilders, LogRange)
{
    // The middle of a logarithmic range is the geometric mean of its ends: 20 * sqrt (1000) =
    // 632.456.
    EXPECT_NEAR (zufx::logRangeFrom0To1 (20.0f, 20000.0f, 0.5f), 632.456f, 0.01f);
    EXPECT_NEAR (zufx::logRangeTo0To1 (20.0f, 20000.0f, 632.456f), 0.5f, 1.0e-5f);

    // The same rule on a range object: sqrt (100000) = 316.228 at the centre.
    const auto range = zufx::makeLogRange (1.0f, 100000.0f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 316.228f, 0.01f);
    EXPECT_NEAR (range.convertFrom0to1 (0.0f), 1.0f, 1.0e-5f);
    EXPECT_NEAR (range.convertFrom0to1 (1.0f), 100000.0f, 1.0f);
    // An interval of 0 means no steps, so the range stays continuous.
    EXPECT_EQ (range.interval, 0.0f);

    // Values the log cannot take end at the range's ends, never NaN.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // Zero, negatives, NaN and minus infinity go to the low end, while infinity and anything above
    // the range go to the high end. The results are compared exactly, so the ends must come out as
    // 0 and 1 themselves.
    for (auto [plain, normalised] : {std::pair{0.0f, 0.0f}, {-5.0f, 0.0f}, {nan, 0.0f}, {-inf, 0.0f}, {inf, 1.0f}, {1.0e9f, 1.0f}})
        EXPECT_EQ (range.convertTo0to1 (plain), normalised) << plain;
    for (auto [proportion, plain] : {std::pair{nan, 1.0f}, {-1.0f, 1.0f}, {-inf, 1.0f}})
        EXPECT_NEAR (range.convertFrom0to1 (proportion), plain, 1.0e-5f) << proportion;
    // Kept apart from the loop because float error near 100000 needs a far wider tolerance than
    // near 1.
    EXPECT_NEAR (range.convertFrom0to1 (inf), 100000.0f, 1.0f);
    // No snapping beyond the clamp to the range: a value inside stays where it is.
    EXPECT_EQ (range.snapToLegalValue (1234.5f), 1234.5f);
}

// The skew that puts gain 1 at half travel is ln 0.5 / ln share, where share is the part of the
// range below 1. For 0 .. 3.981072 that is -0.693147 / -1.381551 = 0.5017166.
TEST (ParameterBuilders, UnityCentredSkew)
{
    EXPECT_NEAR (zufx::unityCentredSkew (0.0f, 3.981072f), 0.5017166f, 1.0e-6f);
    EXPECT_NEAR (zufx::unityCentredSkew (0.0f, 15.848933f), 0.2508583f, 1.0e-6f);
    // A minimum other than 0 has to be taken off first: (1 - 0.25) / (4 - 0.25) = 0.2 is the share
    // here.
    EXPECT_NEAR (zufx::makeUnityCentredRange (0.25f, 4.0f).convertFrom0to1 (0.5f), 1.0f, 1.0e-6f);
}

// Both ranges start at 0, so the share can be read off directly: a fifth of 500 is 100, a tenth of
// 100 is 10.
TEST (ParameterBuilders, NamedSkewsPutTheirShareOfTheRangeAtTheCentre)
{
    // ln 0.5 / ln share: the centre of travel sits at that share of the range.
    EXPECT_NEAR (juce::NormalisableRange<float> (0.0f, 500.0f, 0.0f, zufx::fifthAtCentreSkew).convertFrom0to1 (0.5f), 100.0f, 1.0e-3f);
    EXPECT_NEAR (juce::NormalisableRange<float> (0.0f, 100.0f, 0.0f, zufx::tenthAtCentreSkew).convertFrom0to1 (0.5f), 10.0f, 1.0e-4f);
}

TEST (ParameterBuilders, Attributes)
{
    struct Case
    {
        zufx::TextToValueFunction fromText;
        const char* text;
        float expected;
    };
    // Without a text-to-value function the parameter reads the number as it stands.
    const Case cases[] = {{nullptr, "50", 50.0f}, {zufx::percentFromText, "50", 0.5f}};

    for (const auto& c : cases)
    {
        // The default 12.345 has one decimal more than the text shows, so "12.35" proves that the
        // given value-to-text function does the formatting.
        juce::AudioParameterFloat owned ({"p", 1}, "P", {0.0f, 100.0f}, 12.345f, zufx::makeAttributes ("ms", zufx::textTwoDecimals, c.fromText));
        juce::RangedAudioParameter& p = owned;
        EXPECT_EQ (p.getLabel(), "ms");
        EXPECT_EQ (p.getCurrentValueAsText(), "12.35");
        // getValueForText answers in normalised form; convertFrom0to1 brings it back to the plain
        // scale of the table.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.expected, 1.0e-5f) << c.text;
    }
}

// Shows how the range is chosen: with 1 strictly between the ends it is skewed to put 1 at the
// centre, with 1 at an end it is logarithmic.
TEST (ParameterBuilders, GainParameterRanges)
{
    struct Case
    {
        // The start expected of the finished range is listed apart from the minimum asked for, as
        // the two can differ.
        float minimum, maximum, valueAtCentre, start;
    };
    // A logarithm cannot start at 0, so 0 .. 1 begins at 0.00001 instead, and its centre is sqrt
    // (0.00001) = 0.0031623. For 1 .. 251.1887 the centre is sqrt (251.1887) = 15.849.
    const Case cases[] = {
        {0.0f, 3.981072f, 1.0f, 0.0f},
        {0.0f, 15.848933f, 1.0f, 0.0f},
        {1.0f, 100000.0f, 316.228f, 1.0f},
        {0.0f, 1.0f, 0.0031623f, 0.00001f}, // not around unity: logarithmic from 0.00001
        {1.0f, 251.1887f, 15.849f, 1.0f},
    };

    for (const auto& c : cases)
    {
        auto p = zufx::makeGainParameter ({"gain", 1}, "Gain", c.minimum, c.maximum, 1.0f, zufx::makeGainAttributes());
        const auto& range = p->getNormalisableRange();
        // The tolerance scales with the expected value, because the centres reach from 0.003 to
        // 316.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.valueAtCentre, c.valueAtCentre * 1.0e-4f) << c.maximum;
        EXPECT_NEAR (range.start, c.start, 1.0e-9f);
        EXPECT_FLOAT_EQ (range.end, c.maximum);
        EXPECT_EQ (p->getLabel(), "dB");
        EXPECT_EQ (p->getCurrentValueAsText(), "0.00");
    }

    auto owned = zufx::makeGainParameter ({"gain", 1}, "Gain", 0.0f, 15.848933f, 1.0f, zufx::makeGainAttributes());
    juce::RangedAudioParameter* p = owned.get();
    EXPECT_EQ (p->getParameterID(), "gain");
    EXPECT_EQ (p->getVersionHint(), 1);
    // getText takes a normalised value: 0 is the low end, here gain 0, and so shows as minus
    // infinity.
    EXPECT_EQ (p->getText (0.0f, 10), minusInf);
    // The range ends at 15.848933, which is 10^(24 / 20), so +24 dB is full travel.
    EXPECT_NEAR (p->getValueForText ("+24"), 1.0f, 1.0e-5f);
    EXPECT_NEAR (p->getValueForText ("-inf"), 0.0f, 1.0e-9f);
}

// Only an ID, a name and a text function are given; the 0 .. +12 dB range and the default of 1
// come from the factory function.
TEST (ParameterBuilders, LinearGainParameter)
{
    auto owned = zufx::makeLinearGainParameter ({"input_gain", 1}, "Input Gain", zufx::gainToShortText);
    EXPECT_FLOAT_EQ (owned->get(), 1.0f);
    juce::RangedAudioParameter* p = owned.get();
    EXPECT_NEAR (p->getNormalisableRange().skew, 0.5017166f, 1.0e-6f);
    EXPECT_FLOAT_EQ (p->getNormalisableRange().end, 3.981072f);
    // The default gain 1 rests at half travel, which follows from the skew checked above.
    EXPECT_NEAR (p->getValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (p->getText (1.0f, 10), "+12");
    EXPECT_EQ (p->getCurrentValueAsText(), "0.0");
    EXPECT_NEAR (p->getValueForText ("+12"), 1.0f, 1.0e-5f);
    EXPECT_EQ (p->getLabel(), "dB");
}

TEST (ParameterBuilders, FrequencyParameter)
{
    auto owned = zufx::makeFrequencyParameter ({"cutoff", 1}, "Cutoff", 1000.0f);
    juce::RangedAudioParameter* p = owned.get();
    const auto& range = p->getNormalisableRange();
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 632.456f, 0.01f);
    EXPECT_FLOAT_EQ (range.start, 20.0f);
    EXPECT_FLOAT_EQ (range.end, 20000.0f);
    EXPECT_EQ (p->getLabel(), "Hz");
    EXPECT_EQ (p->getCurrentValueAsText(), "1.0k");
    // The text becomes 5400 Hz, then a normalised float, then Hz again; the 0.5 Hz allowed covers
    // that detour.
    EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText ("5.4k")), 5400.0f, 0.5f);
}

// Names and lengths are parallel lists joined by index, so their order matters as much as their
// contents.
TEST (ParameterBuilders, StandardDelayRates)
{
    const auto rates = zufx::DelayRates::createStandard();
    const juce::StringArray names{"1/16t", "1/16", "1/16d", "1/8t", "1/8", "1/8d", "1/4t",
                                  "1/4", "1/4d", "1/2t", "1/2", "1/2d", "1/1"};
    // Lengths count sixteenth notes: 1/16 is 1 and 1/1 is 16. A t multiplies by 2/3 and a d by
    // 1.5, so 1/8t is 2 * 2/3 = 1.3333 and 1/8d is 3. The order follows the note names, so lengths
    // do not rise steadily: 1/16d at 1.5 comes before 1/8t.
    const float lengths[] = {0.6666667f, 1.0f, 1.5f, 1.3333334f, 2.0f, 3.0f, 2.6666667f,
                             4.0f, 6.0f, 5.3333335f, 8.0f, 12.0f, 16.0f};

    // ASSERT ends the test on a mismatch, so the loop below cannot index past a shorter list.
    ASSERT_EQ (rates.names, names);
    ASSERT_EQ (rates.lengths.size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_FLOAT_EQ (rates.lengths[i], lengths[i]) << names[i];
}

namespace
{
// A range with a name for failure messages, since a range cannot print itself.
struct RangeCase
{
    const char* kind;
    juce::NormalisableRange<float> range;
};

// Built anew on each call, so a test may use its copy freely.
std::vector<RangeCase> rangesOfEveryKind()
{
    using namespace zufx;
    // The final true applies the skew outwards from the middle of the range, here 0, instead of
    // from its start.
    auto symmetric = juce::NormalisableRange<float> (-24.0f, 24.0f, 0.0f, 0.5f, true);
    return {
        {"linear", {-180.0f, 180.0f}},
        {"skewed", {0.0f, 500.0f, 0.0f, fifthAtCentreSkew}},
        {"symmetric skew", symmetric},
        {"stepped", {-24.0f, 24.0f, 0.5f}},
        {"gain, 0 dB at the centre", makeUnityCentredRange (0.0f, plus12DecibelGain)},
        {"logarithmic", makeLogRange (20.0f, 20000.0f)},
        {"logarithmic gain down to -100 dB", makeLogRange (0.00001f, 1.0f)},
    };
}

// Normalised values a host may send: a sweep, values between a range's steps, both ends.
std::vector<float> normalisedValuesToTry()
{
    // The fixed values include the edges of float precision: 0.99999994 is the largest float below
    // 1, and 1.0e-30 is tiny but not zero.
    std::vector<float> values{0.0f, 1.0e-30f, 1.0e-7f, 0.2469775378704071f, 0.5f, 0.99999994f, 1.0f};
    // The small added offset, up to 0.00006, moves values off the even grid. The last one goes
    // slightly over 1, so callers have to clamp.
    for (int i = 0; i <= 4000; ++i)
        values.push_back ((float) i / 4000.0f + 1.0e-5f * (float) (i % 7));
    // A fixed seed repeats the same values from run to run, so a failure can be reproduced.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < 4000; ++i)
        values.push_back (unit (rng));
    return values;
}
} // namespace

// A value a host set goes through its plain value when saved and loaded: that plain
// value converts to a normalised value that gives back the same plain value, and
// converts to itself again, at once.
TEST (ParameterBuilders, PlainValuesConvertBackExactly)
{
    const auto values = normalisedValuesToTry();
    for (const auto& c : rangesOfEveryKind())
    {
        zufx::FloatParameter parameter ({"p", 1}, "P", c.range, c.range.start);
        juce::AudioProcessorParameter& host = parameter;
        int misses = 0;
        for (const auto x : values)
        {
            // Clamped because the sweep passes 1 at its end.
            host.setValue (juce::jlimit (0.0f, 1.0f, x));
            const auto held = parameter.get();
            // This may differ from what the host sent. On the stepped range 0.24697754 lands on
            // -12.145, which snaps to -12, and -12 converts back to 12 / 48 = 0.25.
            const auto normalised = parameter.convertTo0to1 (held);
            host.setValue (normalised); // as a state's load does
            // Both sides must settle after one round: the plain value stays as held, and the host
            // reads the normalised value just loaded. Only the first three misses per range are
            // printed, as thousands of values are tried.
            if (parameter.get() != held || host.getValue() != normalised)
                if (++misses <= 3)
                    ADD_FAILURE() << c.kind << ": " << juce::String (x, 10) << " holds " << juce::String (held, 10) << " ("
                                  << juce::String (normalised, 10) << "), loaded again " << juce::String (parameter.get(), 10)
                                  << " (" << juce::String (host.getValue(), 10) << ")";
        }
        EXPECT_EQ (misses, 0) << c.kind << " of " << values.size();
    }
}

// A plain value no normalised value gives (a default, a number from an older state or
// a preset) loads where it loaded before, or onto itself.
TEST (ParameterBuilders, PlainValuesBetweenStepsLoadAsBefore)
{
    for (const auto& c : rangesOfEveryKind())
    {
        zufx::FloatParameter exact ({"p", 1}, "P", c.range, c.range.start);
        // JUCE's own parameter with the same range serves as the reference for how values loaded
        // before.
        juce::AudioParameterFloat before ({"q", 1}, "Q", c.range, c.range.start);
        for (int i = 0; i <= 1000; ++i)
        {
            // A thousandth of the stepped range is 0.048, so most of these values fall between its
            // 0.5 steps.
            const auto plain = c.range.start + (c.range.end - c.range.start) * (float) i / 1000.0f;
            // Each parameter normalises with its own conversion, because that conversion is part
            // of what is compared.
            static_cast<juce::AudioProcessorParameter&> (exact).setValue (exact.convertTo0to1 (plain));
            static_cast<juce::AudioProcessorParameter&> (before).setValue (before.convertTo0to1 (plain));
            EXPECT_TRUE (exact.get() == before.get() || exact.get() == c.range.snapToLegalValue (plain))
                << c.kind << ": " << juce::String (plain, 10) << " loads as " << juce::String (exact.get(), 10)
                << ", before as " << juce::String (before.get(), 10);
        }
    }
}

// A switch reads as on or off, never the number a host sent.
TEST (ParameterBuilders, TogglesReadAsZeroOrOne)
{
    zufx::ToggleParameter toggle ({"t", 1}, "T", false);
    // 0.49999997 is the largest float below 0.5, so it and 0.5 itself pin the threshold: 0.5 is
    // on, anything less is off.
    for (const auto& [sent, read] : {std::pair{0.2469775f, 0.0f}, {0.5f, 1.0f}, {0.7f, 1.0f}, {0.49999997f, 0.0f}})
    {
        toggle.setValueNotifyingHost (sent);
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (toggle).getValue(), read) << sent;
        EXPECT_EQ (toggle.get(), read == 1.0f) << sent;
    }
}

namespace
{
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
} // namespace

// A host's NaN or infinity, through either way a host sets a value, leaves every kind
// of host parameter as it was: JUCE's own store NaN, or take it as the first choice.
TEST (ParameterBuilders, ValuesThatAreNoNumberKeepEveryKindOfParameter)
{
    // Holds parameters by their common base class, so one loop can treat floats, switches and
    // choices alike.
    struct Case
    {
        std::string kind;
        std::unique_ptr<juce::RangedAudioParameter> parameter;
        float start;
    };
    // Filled by push_back because an initialiser list copies its elements, and a unique_ptr cannot
    // be copied.
    std::vector<Case> cases;
    for (auto& c : rangesOfEveryKind())
        cases.push_back ({c.kind, std::make_unique<zufx::FloatParameter> (juce::ParameterID{"p", 1}, "P", c.range, c.range.start), 0.3f});
    cases.push_back ({"switch, off", std::make_unique<zufx::ToggleParameter> (juce::ParameterID{"t", 1}, "T", false), 0.0f});
    // Starts on although its default is off, so a reset to the default cannot pass for keeping the
    // value.
    cases.push_back ({"switch, on", std::make_unique<zufx::ToggleParameter> (juce::ParameterID{"t", 1}, "T", false), 1.0f});
    // With five choices 0.5 is index 2, clear of the first choice.
    cases.push_back ({"choice", std::make_unique<zufx::ChoiceParameter> (juce::ParameterID{"c", 1}, "C", juce::StringArray{"a", "b", "c", "d", "e"}, 0), 0.5f});

    for (auto& c : cases)
    {
        juce::AudioProcessorParameter& host = *c.parameter;
        for (const auto sent : {notANumber, infinity, -infinity})
        {
            for (const auto notifying : {false, true})
            {
                // Set again before each bad value, so one failure does not spoil the checks after
                // it.
                host.setValue (c.start);
                // Read back instead of using the start value, so the test asks only for no change,
                // whatever the parameter made of the start.
                const auto before = host.getValue();
                const auto plainBefore = c.parameter->convertFrom0to1 (before);
                if (notifying)
                    host.setValueNotifyingHost (sent);
                else
                    host.setValue (sent);
                EXPECT_EQ (host.getValue(), before) << c.kind << " given " << sent << (notifying ? " notifying" : "");
                EXPECT_EQ (c.parameter->convertFrom0to1 (host.getValue()), plainBefore) << c.kind << " given " << sent;
            }
        }
    }
}

// The normalised value a host set is the one it reads back, and a saved state that
// holds it beside the plain value brings it back; a value that gives another plain
// value, or none, is not taken.
TEST (ParameterBuilders, FloatParametersKeepTheNormalisedValueTheHostSet)
{
    std::mt19937 rng (177);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (const auto& c : rangesOfEveryKind())
    {
        // Two parameters with equal ranges: one is the session that was saved, the other the one
        // it is loaded into.
        zufx::FloatParameter set ({"p", 1}, "P", c.range, c.range.start);
        zufx::FloatParameter loaded ({"p", 1}, "P", c.range, c.range.start);
        juce::AudioProcessorParameter& host = set;
        juce::AudioProcessorParameter& reloaded = loaded;
        int misses = 0;
        for (int i = 0; i < 177; ++i)
        {
            const auto x = unit (rng);
            host.setValue (x);
            // The plain value has to go in first, because restoreNormalisedValue accepts only a
            // value that gives the plain value already held.
            reloaded.setValue (loaded.convertTo0to1 (set.get())); // the plain value, as a state's load sets it
            // On the stepped range, 0.24697754 is held as -12, which alone would load as 0.25.
            // Restoring returns the host's own number, as it also gives -12.
            const auto taken = loaded.restoreNormalisedValue (x);
            if (host.getValue() != x || !taken || reloaded.getValue() != x || loaded.get() != set.get())
                if (++misses <= 3)
                    ADD_FAILURE() << c.kind << ": set " << juce::String (x, 10) << ", read back " << juce::String (host.getValue(), 10)
                                  << ", restored " << juce::String (reloaded.getValue(), 10);
        }
        EXPECT_EQ (misses, 0) << c.kind;

        // Forgotten, as by a state that holds none: the plain value's own, the plain value kept.
        const auto plain = loaded.get();
        // Drops only the host's number; the two checks below show that reading then falls back to
        // the conversion of the plain value.
        loaded.forgetNormalisedValue();
        EXPECT_EQ (reloaded.getValue(), loaded.convertTo0to1 (plain)) << c.kind;
        EXPECT_EQ (loaded.get(), plain) << c.kind;

        // One that gives another plain value, lies outside 0 .. 1 (though clamped it
        // gives the plain value held) or is no number: nothing changes.
        for (const auto& [at, other] : {std::pair{0.25f, 0.75f}, {0.0f, -0.5f}, {1.0f, 1.5f}, {0.0f, -infinity}, {0.25f, notANumber}})
        {
            // A fresh set for each pair, so that the value to be kept is known and does not depend
            // on the restores before.
            reloaded.setValue (at);
            const auto held = reloaded.getValue();
            // The refusal shows in the return value as well, so a caller can tell that the value
            // was not taken.
            EXPECT_FALSE (loaded.restoreNormalisedValue (other)) << c.kind << " at " << at << ": " << other;
            EXPECT_EQ (reloaded.getValue(), held) << c.kind << " at " << at << ": " << other;
        }
    }
}
