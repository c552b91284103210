#include "ResolvedModePresets.h"

ResolvedModePresets::ResolvedModePresets (const BackgroundPresetLoader::PresetMap& presetMap)
    : presets (presetMap)
{
}

int ResolvedModePresets::slotOf (const juce::String& presetName)
{
    const auto existing = names.indexOf (presetName);
    if (existing >= 0)
        return existing;

    names.add (presetName);
    return names.size() - 1;
}

void ResolvedModePresets::resolve (zufx::Processor& root)
{
    writes.clear();
    writes.resize ((size_t) names.size());

    for (int slot = 0; slot < names.size(); ++slot)
    {
        const auto found = presets.find (names[slot]);
        if (found != presets.end() && found->second != nullptr)
            writes[(size_t) slot] = BackgroundPresetLoader::resolve (*found->second, root);
    }
}

void ResolvedModePresets::apply (int slot)
{
    if (juce::isPositiveAndBelow (slot, (int) writes.size()))
        zufx::Processor::applyPresetWrites (writes[(size_t) slot]);
}
