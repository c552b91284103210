#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How the updaters read host parameters and write processor parameters. A write
// changes and notifies only when the value differs, so that the presets, the
// views and the undo history hear only real changes. Every function accepts a
// null parameter (a target that is not built yet) and then does nothing.

/** A knob below this (normalised) takes the processor it drives out of the signal. */
constexpr float autoBypassThreshold = 0.01f;

bool isOn (const juce::AudioProcessorParameter* parameter) noexcept;

/** The index a choice parameter holds, 0 for none. */
int choiceIndex (const juce::AudioParameterChoice* parameter) noexcept;

/** The plain (unnormalised) value, 0 for none. */
float plainValue (const juce::RangedAudioParameter* parameter) noexcept;

/** Sets a bool target only when its state differs; listeners hear the change. */
void switchWrite (juce::AudioProcessorParameter* target, bool wanted);

/** Sets a target to a plain value (clamped to its range) unless it already
    holds about the same; listeners hear the change. */
void valueWrite (juce::RangedAudioParameter* target, float wanted);
