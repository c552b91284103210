/*
 * Turns parameter values into text and back, shapes their ranges, and builds the float, switch and
 * choice parameters on top of both. A value from a host passes a finiteness check, is converted to
 * its plain value, stored straight into JUCE's private member, and announced with valueChanged.
 * Text takes the opposite path: a reader yields a plain number or NaN, and the parameter answers
 * NaN with the value it already holds. Float ranges are wrapped so that the plain-to-normalised
 * direction searches for a float that gives the plain value back. The text functions and the rate
 * list carry stored data, so their rounding and order matter as much as their results.
 */
#include "ParameterBuilders.h"

#include "dsp/NumberText.h"
#include "dsp/Numeric.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace zufx
{
namespace
{
constexpr float lowestDecibels = -100.0f;
// Equal to -100 dB, since 20 * log10(0.00001) = -100. A logarithmic range needs a start above
// zero, because the logarithm of 0 is not finite.
constexpr float smallestLogGain = 0.00001f;
constexpr juce::juce_wchar infinityCharacter = 0x221e;
// What a text-to-value function gives for text without a readable number.
constexpr float noNumber = std::numeric_limits<float>::quiet_NaN();

// Printed dB of a gain factor, before formatting: -100 floor, and values that
// would print as zero become exactly zero so they never carry a sign.
float displayDecibels (float gain)
{
    float dB = lowestDecibels;
    if (gain > 0.0f)
        dB = std::max (lowestDecibels, 20.0f * std::log10 (gain));

    // Anything within 0.01 dB of unity counts as zero: a gain of 0.999 is about -0.0087 dB and
    // prints "0.00", not "-0.01".
    if (std::abs (dB * 100.0f) < 1.0f)
        dB = 0.0f;
    return dB;
}

juce::String withPlusIfPositive (float value, const juce::String& text)
{
    return value > 0.0f ? "+" + text : text;
}
} // namespace

juce::String infinitySign()
{
    return juce::String::charToString (infinityCharacter);
}

juce::String minusInfinityText()
{
    return "-" + infinitySign();
}

//==============================================================================
juce::String textOneDecimal (float value, int)
{
    return juce::String (value, 1);
}

juce::String textTwoDecimals (float value, int)
{
    return juce::String (value, 2);
}

juce::String textThreeDecimals (float value, int)
{
    return juce::String (value, 3);
}

juce::String textFourDecimals (float value, int)
{
    return juce::String (value, 4);
}

juce::String signedTextTwoDecimals (float value, int)
{
    // The cut is at 0.01, not at the rounding point: 0.006 prints "0.00" although two decimals
    // alone would give "0.01".
    if (std::abs (value) * 100.0f < 1.0f)
        value = 0.0f;
    return withPlusIfPositive (value, juce::String (value, 2));
}

juce::String signedTextThreeDecimals (float value, int)
{
    if (std::abs (value) * 1000.0f < 1.0f)
        value = 0.0f;
    return withPlusIfPositive (value, juce::String (value, 3));
}

juce::String gainToText (float value, int)
{
    // Only an exact zero gets the infinity text. A tiny positive gain such as 0.000001 (-120 dB)
    // stops at the floor and prints "-100.00".
    if (value == 0.0f)
        return minusInfinityText();

    const auto dB = displayDecibels (value);
    return withPlusIfPositive (dB, juce::String (dB, 2));
}

juce::String gainToShortText (float value, int)
{
    if (value == 0.0f)
        return minusInfinityText();

    const auto dB = displayDecibels (value);
    return withPlusIfPositive (dB, shortNumberText (dB));
}

juce::String shortNumberText (float value)
{
    // Formatted without its sign, so that the minus does not use up one of the three characters.
    // The cut drops digits and does not round: 5.46 becomes "5.4". 12.04 is cut to "12." and then
    // loses its point.
    auto s = juce::String (std::abs (value), 2);

    if (s.containsChar ('.') && s.length() > 3)
        s = s.substring (0, 3);

    if (s.endsWithChar ('.'))
        s = s.dropLastCharacters (1);

    return value < 0.0f ? "-" + s : s;
}

juce::String signedShortText (float value, int)
{
    if (std::abs (value) * 100.0f < 1.0f)
        value = 0.0f;
    return withPlusIfPositive (value, shortNumberText (value));
}

juce::String percentToIntegerText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f));
}

juce::String signedPercentToIntegerText (float value, int)
{
    auto percent = value * 100.0f;
    // Everything under one percent shows as "0": 0.006 is 0.6 percent, which rounding alone would
    // turn into "+1".
    if (std::abs (percent) < 1.0f)
        percent = 0.0f;
    return withPlusIfPositive (percent, juce::String (juce::roundToInt (percent)));
}

juce::String percentToTextOneDecimal (float value, int)
{
    return juce::String (value * 100.0f, 1);
}

juce::String percentToTextTwoDecimals (float value, int)
{
    return juce::String (value * 100.0f, 2);
}

juce::String frequencyToText (float value, int)
{
    // Rounding comes before the choice of unit, so 999.6 becomes 1000 and prints "1.0k" instead of
    // "1000".
    const auto hertz = juce::roundToInt (value);
    if (hertz > 999)
        return juce::String ((float) hertz / 1000.0f, 1) + "k";
    return juce::String (hertz);
}

//==============================================================================
float gainFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Tested before any number is read: the infinity texts hold no digits, so they would otherwise
    // come out as NaN and leave the parameter where it was instead of silencing it.
    if (trimmed.startsWithIgnoreCase ("-inf") || trimmed.startsWithIgnoreCase (minusInfinityText()))
        return 0.0f;

    // Text without a readable number names no level: NaN is handed on, so that the
    // parameter keeps its value (decibelsToGain would read it as silence).
    const auto dB = readLeadingNumber (text);
    if (!dB)
        return noNumber;
    return decibelsToGain ((float) *dB, lowestDecibels);
}

float percentFromText (const juce::String& text)
{
    const auto number = readLeadingNumber (text);
    return number ? (float) *number / 100.0f : noNumber;
}

float frequencyFromText (const juce::String& text)
{
    const auto number = readLeadingNumber (text);
    if (!number)
        return noNumber;
    const auto value = (float) *number;
    // "5.4k" gives 5400. A frequency of 5432 Hz written as text therefore comes back as 5400,
    // because the text keeps one decimal of a kilohertz.
    return text.containsAnyOf ("kK") ? value * 1000.0f : value;
}

//==============================================================================
float logRangeFrom0To1 (float rangeStart, float rangeEnd, float proportion)
{
    // Both ends must be positive and different. Equal proportions are equal ratios: for 20 to
    // 20000, a proportion of 0.5 gives the geometric mean, about 632.5.
    const auto logStart = std::log (rangeStart);
    return std::exp (logStart + (std::log (rangeEnd) - logStart) * proportion);
}

float logRangeTo0To1 (float rangeStart, float rangeEnd, float value)
{
    const auto logStart = std::log (rangeStart);
    return (std::log (value) - logStart) / (std::log (rangeEnd) - logStart);
}

namespace
{
// Clamped before the log: a typed, hosted or restored 0, negative or NaN would
// otherwise leave the parameter NaN (NaN passes JUCE's own clamps).
float clampedLogRangeFrom0To1 (float rangeStart, float rangeEnd, float proportion)
{
    // The comparison is false for NaN, so NaN takes the same branch as a negative proportion and
    // becomes 0. Testing for "below 0" instead would let it through.
    return logRangeFrom0To1 (rangeStart, rangeEnd, proportion >= 0.0f ? std::min (proportion, 1.0f) : 0.0f);
}

float clampedLogRangeTo0To1 (float rangeStart, float rangeEnd, float value)
{
    // NaN and values under the start both become the start, so 0 Hz in a range of 20 to 20000 maps
    // to 0.
    return logRangeTo0To1 (rangeStart, rangeEnd, value >= rangeStart ? std::min (value, rangeEnd) : rangeStart);
}
} // namespace

juce::NormalisableRange<float> makeLogRange (float rangeStart, float rangeEnd)
{
    return {rangeStart, rangeEnd, clampedLogRangeFrom0To1, clampedLogRangeTo0To1};
}

float unityCentredSkew (float minimum, float maximum)
{
    // The constant is ln 0.5. For 0 to 3.981072, unity lies at 0.2512 of the range, giving a skew
    // of about 0.502, and 0.2512 raised to 0.502 is 0.5.
    return -0.6931472f / std::log ((1.0f - minimum) / (maximum - minimum));
}

juce::NormalisableRange<float> makeUnityCentredRange (float minimum, float maximum)
{
    return {minimum, maximum, 0.0f, unityCentredSkew (minimum, maximum)};
}

namespace
{
// For normalised values in 0 .. 1 the bit patterns order as the values do, so a
// search over the floats between two values is a search over the integers between.
std::uint32_t floatBits (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float floatOfBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// The normalised value near the guess that the parameter turns into target, if any:
// steps of doubling length away from the guess until the plain value passes the
// target, then halving. The conversion rises with the normalised value; its error is
// some steps, so the search ends within a few tries.
std::optional<float> findNormalisedOf (const juce::NormalisableRange<float>& range, float target, float guess)
{
    // The steps 1, 2, 4 and so on up to this one reach 2^21 - 1 floats from the guess, about a
    // quarter of the floats between 0.5 and 1. A target further off counts as not found.
    constexpr std::uint32_t longestStep = 1u << 20;
    // Snapping is part of the comparison, because the parameter holds the snapped value. Without
    // it, targets on the steps of a range with an interval would rarely match.
    const auto plainAt = [&range] (std::uint32_t bits)
    { return range.snapToLegalValue (range.convertFrom0to1 (floatOfBits (bits))); };

    if (!std::isfinite (target))
        return std::nullopt;

    const auto top = floatBits (1.0f);
    // A negative guess would have its sign bit set and order above every positive float, so it
    // starts at 0, as does NaN. A guess over 1 starts at 1.
    const auto start = guess > 0.0f ? std::min (floatBits (guess), top) : 0u;
    const auto first = plainAt (start);
    if (first == target)
        return floatOfBits (start);

    const auto up = first < target;
    auto near = start;
    auto far = start;
    for (std::uint32_t step = 1;; step *= 2)
    {
        // Gives up when the last float tried was already the end of 0 .. 1, or when the step has
        // grown too long.
        if (step > longestStep || near == (up ? top : 0u))
            return std::nullopt;
        // The integers are unsigned, so the downward step is checked first and stops at 0 instead
        // of wrapping round. Going up from 100, the places tried are 101, 103, 107 and 115; if 115
        // is past the target, the halving works between 107 and 115 and tries 111 first.
        far = up ? std::min (top, near + step) : (near > step ? near - step : 0u);
        const auto plain = plainAt (far);
        if (plain == target)
            return floatOfBits (far);
        if (up ? plain > target : plain < target)
            break;
        near = far;
    }

    // near gives a plain value short of the target, far one past it.
    while ((up ? far - near : near - far) > 1)
    {
        // far lies below near when searching down, so the difference is taken from the larger one
        // to keep it from wrapping.
        const auto middle = up ? near + (far - near) / 2 : far + (near - far) / 2;
        const auto plain = plainAt (middle);
        if (plain == target)
            return floatOfBits (middle);
        if (up ? plain < target : plain > target)
            near = middle;
        else
            far = middle;
    }
    // Two neighbouring floats lie on either side of the target, so no normalised value in between
    // gives it.
    return std::nullopt;
}

float exactNormalisedOf (const juce::NormalisableRange<float>& range, float plain)
{
    // A value between the steps the parameter can hold (a default, a value typed or
    // restored) finds none: it goes where the plain conversion puts it.
    const auto guess = range.convertTo0to1 (plain);
    if (const auto found = findNormalisedOf (range, plain, guess))
        return *found;
    return guess;
}
} // namespace

juce::NormalisableRange<float> withExactInverse (const juce::NormalisableRange<float>& range)
{
    // The lambdas capture copies of the range, so the result does not depend on the argument's
    // lifetime. They ignore the start and end JUCE passes them, since the captured range has its
    // own.
    juce::NormalisableRange<float> exact (
        range.start,
        range.end,
        [range] (float, float, float proportion)
        { return range.convertFrom0to1 (proportion); },
        [range] (float, float, float plain)
        { return exactNormalisedOf (range, plain); },
        [range] (float, float, float plain)
        { return range.snapToLegalValue (plain); });
    // As read by those who look at the figures (the conversions above no longer do).
    exact.interval = range.interval;
    exact.skew = range.skew;
    exact.symmetricSkew = range.symmetricSkew;
    return exact;
}

//==============================================================================
namespace
{
// JUCE keeps a parameter's stored value private, and its setValue stores whatever
// float it is handed. A parameter that refuses a value must store the ones it takes
// itself, through that member: an explicit instantiation may name a private member,
// and this one hands its pointer out through the friend function.
template <typename Tag, typename Tag::Member member>
struct StoredValueAccess
{
    friend typename Tag::Member storedValue (Tag) { return member; }
};

struct FloatValue
{
    using Member = std::atomic<float> juce::AudioParameterFloat::*;
    // Declared here so that a call with this tag finds the function by its argument type; the body
    // comes from the matching instantiation of StoredValueAccess.
    friend Member storedValue (FloatValue);
};

struct BoolValue
{
    using Member = std::atomic<float> juce::AudioParameterBool::*;
    friend Member storedValue (BoolValue);
};

struct ChoiceValue
{
    using Member = std::atomic<float> juce::AudioParameterChoice::*;
    friend Member storedValue (ChoiceValue);
};

// Each line defines storedValue for one tag. Without it, store would still compile for that tag
// but fail to link.
template struct StoredValueAccess<FloatValue, &juce::AudioParameterFloat::value>;
template struct StoredValueAccess<BoolValue, &juce::AudioParameterBool::value>;
template struct StoredValueAccess<ChoiceValue, &juce::AudioParameterChoice::value>;

// Writes the plain value only. It tells nobody, so each setValue calls valueChanged itself
// afterwards.
template <typename Tag, typename Parameter>
void store (Parameter& parameter, float value) noexcept
{
    (parameter.*storedValue (Tag{})).store (value);
}

// The normalised bits fill the upper half and the plain bits the lower. The cast must come before
// the shift, as shifting a 32-bit integer by 32 is undefined.
std::uint64_t packGiven (float normalised, float plain) noexcept
{
    return (std::uint64_t) floatBits (normalised) << 32 | floatBits (plain);
}

constexpr float noPlainValue = std::numeric_limits<float>::quiet_NaN(); // equal to none
} // namespace

// given starts with a plain part that equals nothing, so until a value is set getValue converts
// the default.
FloatParameter::FloatParameter (const juce::ParameterID& id,
                                const juce::String& name,
                                juce::NormalisableRange<float> range,
                                float defaultValue,
                                const juce::AudioParameterFloatAttributes& attributes,
                                HostScale scale)
    : juce::AudioParameterFloat (id, name, withExactInverse (range), defaultValue, attributes)
    , valueFromText (attributes.getValueFromStringFunction())
    , hostScale (scale)
    , given (packGiven (0.0f, noPlainValue))
{
}

float FloatParameter::getValue() const
{
    // If a write lands between these two loads, the plain values normally differ and the held one
    // is converted, which is still a valid answer. With whole steps over 0 to 10, setting 0.52
    // holds 5 and reads back 0.52, where converting 5 would give 0.5.
    const auto last = given.load();
    const auto plain = get();
    if (floatOfBits ((std::uint32_t) last) == plain)
        return floatOfBits ((std::uint32_t) (last >> 32));
    return convertTo0to1 (plain);
}

void FloatParameter::setValue (float newValue)
{
    if (!std::isfinite (newValue))
        return;

    // The clamped value is the one remembered, so a host that sets 1.2 reads back 1.
    const auto normalised = juce::jlimit (0.0f, 1.0f, newValue);
    const auto plain = convertFrom0to1 (normalised);
    given.store (packGiven (normalised, plain));
    store<FloatValue> (*this, plain);
    valueChanged (plain);
}

bool FloatParameter::restoreNormalisedValue (float normalised)
{
    // Written as a negated range test so that NaN is refused too.
    if (!(normalised >= 0.0f && normalised <= 1.0f))
        return false;

    const auto plain = convertFrom0to1 (normalised);
    // Compared exactly, since getValue uses a remembered value only when its plain value equals
    // the held one.
    if (plain != get())
        return false;
    given.store (packGiven (normalised, plain));
    return true;
}

void FloatParameter::forgetNormalisedValue() noexcept
{
    given.store (packGiven (0.0f, noPlainValue));
}

float FloatParameter::getValueForText (const juce::String& text) const
{
    // Parameters built without a reader of their own take the leading number as the plain value.
    const auto plain = valueFromText != nullptr ? valueFromText (text) : (float) readLeadingNumber (text).value_or (noNumber);
    if (!std::isfinite (plain))
        return convertTo0to1 (get());
    // Clamped in plain units before the conversion: "30k" typed into a 20 to 20000 Hz parameter
    // gives 20000, so 1.
    return convertTo0to1 (juce::jlimit (range.start, range.end, plain));
}

//==============================================================================
void ToggleParameter::setValue (float newValue)
{
    if (!std::isfinite (newValue))
        return;

    store<BoolValue> (*this, newValue >= 0.5f ? 1.0f : 0.0f);
    valueChanged (get());
}

float ToggleParameter::getValueForText (const juce::String& text) const
{
    // JUCE's reads any other text as a whole number, in an int that overflows past
    // ten digits, and "abc" as off.
    const auto word = text.trim().toLowerCase();
    if (word == "on" || word == "yes" || word == "true")
        return 1.0f;
    if (word == "off" || word == "no" || word == "false")
        return 0.0f;
    // Compared as a floating-point number, so long digit strings cannot overflow. "0.5" is off,
    // while "1" and "-1" are on.
    if (const auto number = readNumber (text))
        return std::abs (*number) >= 1.0 ? 1.0f : 0.0f;
    return getValue();
}

void ChoiceParameter::setValue (float newValue)
{
    if (!std::isfinite (newValue))
        return;

    // The stored number is the choice's index, not the normalised value.
    store<ChoiceValue> (*this, convertFrom0to1 (newValue));
    valueChanged (getIndex());
}

float ChoiceParameter::getValueForText (const juce::String& text) const
{
    // The match is exact, including case; a text that is not found gives -1.
    const auto index = choices.indexOf (text);
    return convertTo0to1 ((float) (index >= 0 ? index : getIndex()));
}

//==============================================================================
juce::AudioParameterFloatAttributes makeAttributes (const juce::String& label, ValueToTextFunction toText, TextToValueFunction fromText)
{
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (toText);
    // With no reader given, the attribute stays empty, and FloatParameter then falls back to the
    // leading number.
    if (fromText != nullptr)
        attributes = attributes.withValueFromStringFunction (fromText);
    return attributes;
}

juce::AudioParameterFloatAttributes makeGainAttributes()
{
    return makeAttributes ("dB", gainToText, gainFromText);
}

std::unique_ptr<juce::AudioParameterFloat> makeGainParameter (const juce::ParameterID& id,
                                                              const juce::String& name,
                                                              float minimum,
                                                              float maximum,
                                                              float defaultValue,
                                                              const juce::AudioParameterFloatAttributes& attributes)
{
    // A skewed linear range can start at 0, which a logarithmic one cannot. A gain of 0 to 1
    // therefore becomes 0.00001 to 1, whose lowest position shows "-100.00" and not the infinity
    // text.
    const auto range = (minimum < 1.0f && maximum > 1.0f)
                           ? makeUnityCentredRange (minimum, maximum)
                           : makeLogRange (std::max (minimum, smallestLogGain), maximum);

    return std::make_unique<FloatParameter> (id, name, range, defaultValue, attributes, HostScale::decibels);
}

std::unique_ptr<juce::AudioParameterFloat> makeLinearGainParameter (const juce::ParameterID& id,
                                                                    const juce::String& name,
                                                                    std::function<juce::String (float, int)> valueToText)
{
    // Only the display function is replaced; typed text is still read by gainFromText.
    return makeGainParameter (id, name, 0.0f, plus12DecibelGain, 1.0f,
                              makeGainAttributes().withStringFromValueFunction (std::move (valueToText)));
}

juce::AudioParameterFloatAttributes makeFrequencyAttributes()
{
    return makeAttributes ("Hz", frequencyToText, frequencyFromText);
}

std::unique_ptr<juce::AudioParameterFloat> makeFrequencyParameter (const juce::ParameterID& id,
                                                                   const juce::String& name,
                                                                   float defaultValue,
                                                                   const juce::AudioParameterFloatAttributes& attributes)
{
    return std::make_unique<FloatParameter> (id, name, makeLogRange (20.0f, 20000.0f), defaultValue, attributes);
}

//==============================================================================
void DelayRates::addDelayRate (int denominator, int kind)
{
    auto text = "1/" + juce::String (denominator);
    // Lengths count sixteenths: 1/8 is 2, 1/8t about 1.333, and 1/4d is 4 * 1.5 = 6. The
    // denominator must not be 0, and an unknown kind counts as straight.
    auto length = (1.0f / (float) denominator) * 16.0f;

    if (kind == triplet)
    {
        text << "t";
        length *= 0.6666667f;
    }
    else if (kind == dotted)
    {
        text << "d";
        length *= 1.5f;
    }

    names.add (text);
    lengths.add (length);
}

DelayRates DelayRates::createStandard()
{
    DelayRates rates;
    // The order fixes each choice's index: three per denominator, so 1/8d is 1 * 3 + 2 = 5 and 1/1
    // is 12. Inserting a rate earlier would shift every later index. The lengths do not rise
    // steadily: 1/16d is 1.5, and 1/8t after it is 1.333.
    for (auto denominator : {16, 8, 4, 2})
        for (auto kind : {triplet, straight, dotted})
            rates.addDelayRate (denominator, kind);
    rates.addDelayRate (1, straight);
    return rates;
}
} // namespace zufx
