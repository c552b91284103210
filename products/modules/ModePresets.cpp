/*
 * Turns preset names into loader slots at construction, so that a later mode change needs only an
 * index lookup and one apply call. The loader is kept by address and must outlive this object.
 */
#include "ModePresets.h"

#include "ParameterReads.h"

ModePresets::ModePresets (juce::StringArray names, juce::AudioParameterChoice* parameter, Loader& presetLoader)
    : presetNames (std::move (names))
    , modeParameter (parameter)
    , loader (&presetLoader)
{
    // A nameless mode still gets an entry, which keeps slots aligned with the choices: names A,
    // empty, B give slotOf (A), -1, slotOf (B).
    for (const auto& name : presetNames)
        slots.push_back (name.isNotEmpty() ? loader->slotOf (name) : noPreset);
}

juce::StringArray ModePresets::presetNamesOf (const juce::Array<ModeInfo>& modes)
{
    juce::StringArray names;
    for (const auto& mode : modes)
        names.add (mode.presetName);
    return names;
}

void ModePresets::loadCurrent() const
{
    if (modeParameter == nullptr || loader == nullptr)
        return;

    const auto index = choiceIndex (modeParameter);
    if (juce::isPositiveAndBelow (index, (int) slots.size()) && slots[(size_t) index] != noPreset)
        loader->apply (slots[(size_t) index]);
}

juce::String ModePresets::presetNameAt (int index) const
{
    return juce::isPositiveAndBelow (index, presetNames.size()) ? presetNames[index] : juce::String();
}
