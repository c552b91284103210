#pragma once

#include "plugin/ModeInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** A module's mode switch: a choice parameter and the background preset each
    of its choices loads, applied through the owning product's preset loader.
    The product keeps the mode list (it is product data); the module only
    asks for the current mode's preset. A mode may change on any thread (host
    automation arrives on the audio thread), so the names are handed to the
    loader once, at construction, and a change only passes on a slot. */
class ModePresets
{
public:
    /** The product's side: presets by slot. */
    class Loader
    {
    public:
        virtual ~Loader() = default;

        /** The slot of the named preset; called while the product builds. */
        virtual int slotOf (const juce::String& presetName) = 0;

        /** Applies a slot's preset. Any thread, the audio thread included:
            no allocation, lock the message thread holds, parsing or posting. */
        virtual void apply (int slot) = 0;
    };

    ModePresets() = default;
    ModePresets (juce::StringArray presetNames, juce::AudioParameterChoice* modeParameter, Loader& loader);

    /** The preset names of a mode list, in choice order. */
    static juce::StringArray presetNamesOf (const juce::Array<ModeInfo>& modes);

    /** Applies the preset of the current choice; does nothing for an index
        outside the list, a mode without a preset or a missing parameter. */
    void loadCurrent() const;

    /** The preset of a choice; empty outside the list. */
    juce::String presetNameAt (int index) const;

    juce::AudioParameterChoice* getModeParameter() const noexcept { return modeParameter; }

private:
    static constexpr int noPreset = -1;

    juce::StringArray presetNames;
    std::vector<int> slots; // per choice
    juce::AudioParameterChoice* modeParameter = nullptr;
    Loader* loader = nullptr;
};
