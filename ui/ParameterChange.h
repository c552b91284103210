#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TargetedUndoManagerReference;

namespace kelo::ui
{
/** Sets a parameter to a normalised value as a user edit: with an undo holder that
    holds a manager, as a ChangeParameterAction in a new transaction named
    transactionName (or in the current one when the name is empty); otherwise
    straight on the parameter, telling the host. A value that is not finite is
    refused: nothing changes. Returns whether anything was sent. */
bool changeParameter (juce::RangedAudioParameter& parameter, float newValue, TargetedUndoManagerReference* undo,
                      const juce::String& transactionName);
} // namespace kelo::ui
