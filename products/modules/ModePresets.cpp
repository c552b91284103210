#include "ModePresets.h"

#include "ParameterReads.h"

ModePresets::ModePresets (juce::StringArray names, juce::AudioParameterChoice* parameter, Loader load)
    : presetNames (std::move (names))
    , modeParameter (parameter)
    , loader (std::move (load))
{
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

    const auto presetName = presetNameAt (choiceIndex (modeParameter));
    if (presetName.isNotEmpty())
        loader (presetName);
}

juce::String ModePresets::presetNameAt (int index) const
{
    return juce::isPositiveAndBelow (index, presetNames.size()) ? presetNames[index] : juce::String();
}
