#pragma once

#include "ModePresets.h"

#include "plugin/BackgroundPresetLoader.h"

#include <vector>

/** A product's mode presets, resolved ahead: each preset a module's modes name
    gets a slot while the product builds; once the tree is built and tagged,
    resolve turns every slot's background preset into its list of writes
    (processor, parameter, normalised value) in the order the loader makes
    them. A mode change then only makes those writes, with no text, lookup or
    allocation, so host automation may change modes on the audio thread. */
class ResolvedModePresets : public ModePresets::Loader
{
public:
    /** presets is the product's parsed map; it must outlive this. */
    explicit ResolvedModePresets (const BackgroundPresetLoader::PresetMap& presets);

    /** One slot per name: asking twice gives the same slot. */
    int slotOf (const juce::String& presetName) override;

    /** Resolves every slot against the tree below root (message thread, after
        the build and the tags). A name the map lacks resolves to no writes. A
        tree of a shape resolved before with the same presets (a further
        instance of the product) takes those writes, made for its own processors. */
    void resolve (zufx::Processor& root);

    /** Makes the writes of a slot; nothing before resolve or for a bad slot. */
    void apply (int slot) override;

private:
    const BackgroundPresetLoader::PresetMap& presets;
    juce::StringArray names;
    std::vector<zufx::Processor::PresetWrites> writes; // by slot, once resolved
};
