#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How the updaters read host parameters (they write processor parameters with
// zufx::setIfDiffers and zufx::switchIfDiffers). Every function accepts a null
// parameter (one that is not built yet) and reads it as off or zero.

/** A knob below this (normalised) takes the processor it drives out of the signal. */
constexpr float autoBypassThreshold = 0.01f;

bool isOn (const juce::AudioProcessorParameter* parameter) noexcept;

/** The index a choice parameter holds, 0 for none. */
int choiceIndex (const juce::AudioParameterChoice* parameter) noexcept;

/** The plain (unnormalised) value, 0 for none. */
float plainValue (const juce::RangedAudioParameter* parameter) noexcept;
