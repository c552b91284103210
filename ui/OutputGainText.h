#pragma once

#include <juce_core/juce_core.h>

/** The decibel texts of an output-style gain read-out, shared by the suite and Kelo Comp's
    gate pop-up: one decimal place, and minus infinity at the bottom of the range, where
    the gain no longer passes anything. */
namespace OutputGainText
{
/** The value that the bottom of the range ("-∞") stands for. */
constexpr float floorDecibels = -80.0f;

/** One decimal place above -79.9 dB; "-∞" at or below it. The length is ignored. */
juce::String outputGainToText (float decibels, int maximumLength = 0);

/** Trimmed text: "-inf..." (any case) or "-∞..." give -80; otherwise the leading number,
    or 0 for text that gives no finite number. */
float outputGainFromText (const juce::String& text);
} // namespace OutputGainText
