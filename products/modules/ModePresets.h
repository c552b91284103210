#pragma once

#include "plugin/ModeInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** A module's mode switch: a choice parameter and the background preset each
    of its choices loads, applied through the owning product's preset loader.
    The product keeps the mode list (it is product data); the module only
    asks for the current mode's preset. */
class ModePresets
{
public:
    /** Applies the named background preset to the product's processor tree. */
    using Loader = std::function<void (const juce::String& presetName)>;

    ModePresets() = default;
    ModePresets (juce::StringArray presetNames, juce::AudioParameterChoice* modeParameter, Loader loader);

    /** The preset names of a mode list, in choice order. */
    static juce::StringArray presetNamesOf (const juce::Array<ModeInfo>& modes);

    /** Applies the preset of the current choice; does nothing for an index
        outside the list, a mode without a preset or a missing parameter. */
    void loadCurrent() const;

    /** The preset of a choice; empty outside the list. */
    juce::String presetNameAt (int index) const;

    juce::AudioParameterChoice* getModeParameter() const noexcept { return modeParameter; }

private:
    juce::StringArray presetNames;
    juce::AudioParameterChoice* modeParameter = nullptr;
    Loader loader;
};
