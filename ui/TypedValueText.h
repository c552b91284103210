#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What a value field reads of typed text, before any parameter sees it. The readings
    (the parameters' own, which hosts call, and the fields' text functions) take the
    leading number of any text and ignore what follows, so the field reads the number
    and its unit itself and hands them a plain number in the field's own unit. */
namespace TypedValueText
{
/** The typed number in the field's unit (its parameter's label: "kHz", "s", "dB", ...).
    One number, a decimal comma read as a point ("-3,5 dB" is -3.5), with no unit or a
    unit of the field's kind, converted: Hz, kHz and "k" in a frequency field, ms and s in
    a time field; any other unit must be the field's own. "-inf" and "-∞", the gain
    fields' own text for silence, give minus infinity in a dB field. Nothing for text
    without digits, a number run on into more digits, signs or points ("3-4", "1.2.3",
    "5e"), a number zufx::readNumber cannot read (past a double's range: "1e999", or
    an exponent too long: "50e4294967295"), or a unit that is not the field's ("5 V"
    in a kHz field). */
std::optional<double> valueIn (const juce::String& text, const juce::String& fieldUnit);

/** The unit a text writes after its number ("dB" of "-6.0 dB"); empty for none or no number. */
juce::String unitOf (const juce::String& text);

/** A number as the readings take it: plain digits, nearest the float it becomes. */
juce::String numberText (double value);
} // namespace TypedValueText
