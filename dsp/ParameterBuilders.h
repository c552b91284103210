#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

/*  Shared parameter conventions: the value-to-text and text-to-value functions
    of every float parameter, the range helpers and the parameter builders.
    Background presets store values as these texts, so the formats are stored
    data and must not change. Every value-to-text function ignores the length. */

namespace zufx
{
using ValueToTextFunction = juce::String (*) (float value, int maximumStringLength);
using TextToValueFunction = float (*) (const juce::String& text);

//==============================================================================
// Value to text

juce::String textOneDecimal (float value, int maximumStringLength);
juce::String textTwoDecimals (float value, int maximumStringLength);
juce::String textThreeDecimals (float value, int maximumStringLength);
juce::String textFourDecimals (float value, int maximumStringLength);

/** Two or three decimals with "+" before a positive value; anything that would
    round to zero shows as plain zero, never "-0.00" or "+0.00". */
juce::String signedTextTwoDecimals (float value, int maximumStringLength);
juce::String signedTextThreeDecimals (float value, int maximumStringLength);

/** A gain factor in dB with two decimals ("+6.02", "0.00", "-100.00"), "-∞" for 0. */
juce::String gainToText (float value, int maximumStringLength);

/** A gain factor in dB as a three-character number ("+6.0", "+12", "-60"), "-∞" for 0. */
juce::String gainToShortText (float value, int maximumStringLength);

/** The three-character number: 5.46 gives "5.4", 12.04 gives "12", -6.02 gives "-6.0". */
juce::String shortNumberText (float value);

/** shortNumberText with "+" before a positive value; below 0.01 in magnitude it is "0.0". */
juce::String signedShortText (float value, int maximumStringLength);

/** value × 100 as a whole number ("25" for 0.25); the "%" is the parameter's label. */
juce::String percentToIntegerText (float value, int maximumStringLength);

/** value × 100 as a signed whole number ("+25", "-50", "0"). */
juce::String signedPercentToIntegerText (float value, int maximumStringLength);

/** value × 100 with one decimal ("25.0"); the dual-threshold dynamics' percent text. */
juce::String percentToTextOneDecimal (float value, int maximumStringLength);

/** value × 100 with two decimals ("25.00"). */
juce::String percentToTextTwoDecimals (float value, int maximumStringLength);

/** Whole hertz ("440"), or kilohertz with one decimal and "k" above 999 Hz ("5.4k"). */
juce::String frequencyToText (float value, int maximumStringLength);

//==============================================================================
// Text to value: the number the text starts with, read by zufx::readLeadingNumber
// (a unit may follow); NaN, for no value, when it reads none ("abc", "nan", "1e999",
// an exponent too long to read).

/** The inverse of the decibel texts: "-inf"/"-∞" (any case) and -100 dB or less give 0. */
float gainFromText (const juce::String& text);

/** The number divided by 100. */
float percentFromText (const juce::String& text);

/** The number, times 1000 when the text holds a "k" or "K" anywhere. */
float frequencyFromText (const juce::String& text);

//==============================================================================
// Ranges

/** start × (end / start)^proportion, in single precision. */
float logRangeFrom0To1 (float rangeStart, float rangeEnd, float proportion);

/** (ln value - ln start) / (ln end - ln start), in single precision. */
float logRangeTo0To1 (float rangeStart, float rangeEnd, float value);

/** A logarithmic range over [start, end] built on the two functions above, without snapping. */
juce::NormalisableRange<float> makeLogRange (float rangeStart, float rangeEnd);

/** A linear range over [min, max] skewed so that 1.0 sits at the normalised position 0.5
    (needs min < 1 < max). */
juce::NormalisableRange<float> makeUnityCentredRange (float minimum, float maximum);

/** The skew of makeUnityCentredRange: ln 0.5 / ln((1 - min) / (max - min)). */
float unityCentredSkew (float minimum, float maximum);

/** ln 0.5 / ln 0.2: a fifth of the range at the centre of travel (100 ms of 0 .. 500 ms). */
constexpr float fifthAtCentreSkew = 0.43067655f;

/** 0.1 s at the centre of a cross-fade time's travel (1/44100 .. 0.5 s). */
constexpr float crossFadeTenthOfASecondAtCentreSkew = 0.430628031f;

/** 100 ms at the centre of an RMS window's travel (0.1 .. 500 ms). */
constexpr float rmsWindowHundredMsAtCentreSkew = 0.43046248f;

/** 10:1 at the centre of a ratio's travel (1:1 .. 50:1). */
constexpr float ratioTenAtCentreSkew = 0.40903395f;

/** ln 0.5 / ln 0.1: a tenth of the range at the centre of travel (10 ms of 0 .. 100 ms). */
constexpr float tenthAtCentreSkew = 0.30102998f;

/** The range with its plain-to-normalised conversion made the inverse of the other
    way as the parameter rounds it: a plain value that some normalised value gives
    (snapped to the range's steps) converts to a normalised value that gives it back,
    the same one for every caller. The float rounding of a skew's or logarithm's powers
    otherwise moves a value by a step or more each time it goes through its plain value,
    as a saved state does on every load. Other plain values convert as before. */
juce::NormalisableRange<float> withExactInverse (const juce::NormalisableRange<float>& range);

//==============================================================================
/** How a host that shows plain numbers (an LV2 control port) shows a float
    parameter: its plain value, the value × 100 ("%" parameters store 0..1),
    or a gain factor in decibels (0 as the lowest decibel value). */
enum class HostScale
{
    plain,
    percent,
    decibels
};

//==============================================================================
/** A float parameter whose reading of a text (a host's text-to-value, a typed
    value) keeps the current value when the text gives no finite number ("nan",
    "inf", "1e999"), as the editor's value fields do; a finite number outside
    the range is clamped to it. JUCE's own reading would hand a host NaN. Its
    range is given withExactInverse, so that a value the host set, saved as its
    plain value and loaded again is the same value. Every float parameter a host
    sees is one.

    A normalised value that is not finite (a host's NaN or infinity) keeps the
    current value: JUCE's would store NaN, which then reaches the signal and the
    saved state. The parameter reads back the normalised value it was last given
    while that value's plain value is the one it holds (several normalised values
    give one plain value, and a host expects to read back the one it set); a state
    saves that value beside the plain one, for restoreNormalisedValue. */
class FloatParameter : public juce::AudioParameterFloat
{
public:
    FloatParameter (const juce::ParameterID& id,
                    const juce::String& name,
                    juce::NormalisableRange<float> range,
                    float defaultValue,
                    const juce::AudioParameterFloatAttributes& attributes = {},
                    HostScale hostScale = HostScale::plain);

    float getValue() const override;
    void setValue (float newValue) override;
    float getValueForText (const juce::String& text) const override;

    /** Takes a normalised value a host had set, as a saved state holds it, when it
        gives the plain value the parameter holds; otherwise changes nothing and
        returns false. Tells no one: the plain value stays as it is. */
    bool restoreNormalisedValue (float normalised);

    /** Reads back the normalised value its plain value converts to, until a host sets
        another: a saved state that holds none for it has it so. Tells no one. */
    void forgetNormalisedValue() noexcept;

    HostScale getHostScale() const noexcept { return hostScale; }

private:
    std::function<float (const juce::String&)> valueFromText;
    HostScale hostScale;
    // The last normalised value given and the plain value it gave, in one word so
    // that a reader never pairs one write's normalised value with another's plain.
    std::atomic<std::uint64_t> given;
};

//==============================================================================
/** A switch whose normalised value reads exactly 0 or 1: JUCE's keeps whatever
    number a host set (0.3 reads back 0.3 while the switch is off), and a saved
    state, which holds the switch, then loads it as 0. A value that is not finite
    keeps the switch as it is. Every switch a host sees is one: the host's bypass,
    "globalEnable" and the suite's module switches. The switches inside the graph's
    nodes (a graph's mute and bypass, filter bypasses and display flags, crossover
    band enables, the delay's ping-pong, a mapper's enable, a compressor's bypass, a
    stereo gain's inverts) are JUCE's own: no host sees them, and they are set only
    by the product's own code and its background presets, to 0 or 1. */
class ToggleParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    float getValue() const override { return get() ? 1.0f : 0.0f; }
    void setValue (float newValue) override;

    /** "on", "yes", "true", their opposites, or a number (a whole part other than
        0 is on); any other text keeps the switch as it is. */
    float getValueForText (const juce::String& text) const override;
};

//==============================================================================
/** A choice whose value a normalised value that is not finite leaves as it is:
    JUCE's would take NaN as the first choice. Every choice a host sees is one. */
class ChoiceParameter : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

    void setValue (float newValue) override;

    /** The choice of that name; a text naming none keeps the choice as it is
        (JUCE's would take the first). */
    float getValueForText (const juce::String& text) const override;
};

//==============================================================================
// Builders; the caller owns the parameter until it hands it to a processor or layout.

/** A label and the value-to-text function, and the text-to-value function when one is given. */
juce::AudioParameterFloatAttributes makeAttributes (const juce::String& label,
                                                    ValueToTextFunction toText,
                                                    TextToValueFunction fromText = nullptr);

/** Label "dB", gainToText and gainFromText. */
juce::AudioParameterFloatAttributes makeGainAttributes();

/** A linear gain factor: unity-centred when min < 1 < max, otherwise logarithmic
    from max(min, 0.00001) to max. */
std::unique_ptr<juce::AudioParameterFloat> makeGainParameter (const juce::ParameterID& id,
                                                              const juce::String& name,
                                                              float minimum,
                                                              float maximum,
                                                              float defaultValue,
                                                              const juce::AudioParameterFloatAttributes& attributes);

/** Silence to +12 dB (3.981072) with 0 dB at the centre, default 1.0, shown by the given function. */
std::unique_ptr<juce::AudioParameterFloat> makeLinearGainParameter (const juce::ParameterID& id,
                                                                    const juce::String& name,
                                                                    std::function<juce::String (float, int)> valueToText);

/** Label "Hz", frequencyToText and frequencyFromText. */
juce::AudioParameterFloatAttributes makeFrequencyAttributes();

/** 20 Hz to 20 kHz on a logarithmic range. */
std::unique_ptr<juce::AudioParameterFloat> makeFrequencyParameter (const juce::ParameterID& id,
                                                                   const juce::String& name,
                                                                   float defaultValue,
                                                                   const juce::AudioParameterFloatAttributes& attributes = makeFrequencyAttributes());

//==============================================================================
/** The tempo-synced delay rates: two index-aligned lists, the choice texts
    ("1/16t", "1/8", "1/4d", ...) and the note lengths in sixteenth notes. The
    delay-rate choice's index is the index into both. */
struct DelayRates
{
    enum Kind
    {
        triplet = 0,
        straight = 1,
        dotted = 2
    };

    /** Appends "1/" + denominator + "t" / "" / "d" and (1 / denominator) × 16,
        times 0.6666667 for a triplet and 1.5 for a dotted note. */
    void addDelayRate (int denominator, int kind);

    /** The thirteen rates of the delay-rate choice, 1/16t up to 1/1. */
    static DelayRates createStandard();

    juce::StringArray names;
    juce::Array<float> lengths;
};

//==============================================================================
/** The one-character infinity sign and the minus-infinity text "-∞". */
juce::String infinitySign();
juce::String minusInfinityText();
} // namespace zufx
