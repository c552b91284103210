#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  The system's own parameter writes (mappings, dispatch, undo steps, state
    loads): the value, then the parameter's listeners, without a change
    gesture. The "if it differs" forms leave a parameter that already holds
    about the wanted value alone, so an update that changes nothing notifies
    no one. A null parameter is skipped. */

namespace zufx
{
/** Writes a normalised value and tells the listeners. */
void setAndNotify (juce::AudioProcessorParameter& parameter, float normalised);

/** Clamps a plain value to the parameter's range and writes it, unless the
    normalised values agree by zufx::approximatelyEqual. Returns whether it wrote. */
bool setIfDiffers (juce::RangedAudioParameter* parameter, float plain);

/** The same, compared in plain values with the value the float parameter holds
    (get()), which its normalised value only rounds. A name of its own, so that
    the comparison never depends on the pointer type a caller happens to hold. */
bool setPlainIfDiffers (juce::AudioParameterFloat* parameter, float plain);

/** Writes 1 or 0 unless the parameter already reads as on (>= 0.5) or off as wanted.
    Returns whether it wrote. */
bool switchIfDiffers (juce::AudioProcessorParameter* parameter, bool on);
} // namespace zufx
