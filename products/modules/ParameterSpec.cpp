/*
 * Makes percent parameters from their specs, builds a product's mode list from the shared mode
 * table, and translates mode numbers stored under the legacy numbering into positions in that
 * list.
 */
#include "ParameterSpec.h"

#include "dsp/NumberText.h"
#include "dsp/ParameterBuilders.h"

#include <cmath>

std::unique_ptr<juce::AudioParameterFloat> FloatParameterSpec::make() const
{
    auto attributes = zufx::makeAttributes ("%", text == signedPercent ? zufx::signedPercentToIntegerText : zufx::percentToIntegerText,
                                            zufx::percentFromText);
    // withMeta returns a changed copy, so the result has to be assigned back.
    if (meta)
        attributes = attributes.withMeta (true);
    return std::make_unique<zufx::FloatParameter> (juce::ParameterID{id, 1}, name, juce::NormalisableRange<float> (start, end),
                                                   defaultValue, attributes, zufx::HostScale::percent);
}

juce::Array<ModeInfo> makeModeList (std::initializer_list<ModeSpec> modes, const juce::String& productPrefix)
{
    juce::Array<ModeInfo> list;
    // With the prefix "Comp", a prefixed preset "Warm" becomes "Comp_Warm"; without the flag it
    // stays "Warm".
    for (const auto& mode : modes)
        list.add ({mode.displayName, mode.productPrefixed ? productPrefix + "_" + mode.presetName : juce::String (mode.presetName),
                   mode.iconIndex, mode.legacyIndex});
    return list;
}

juce::String translateLegacyMode (const juce::Array<ModeInfo>& modes, const juce::String& storedValue)
{
    // Through the guarded reader: text it cannot read is passed on, and the state's
    // check then refuses it (JUCE's reader would make an overlong exponent a mode).
    const auto number = zufx::readNumber (storedValue);
    // The limit keeps the conversion to int below within range.
    if (!number || std::abs (*number) > 1.0e6)
        return storedValue;

    const auto legacy = (int) std::nearbyint (*number);
    // Stops a negative number from matching a mode whose legacyIndex is itself negative.
    if (legacy < 0)
        return storedValue;

    // The result is the position, not the legacy number: with legacy indices 3, 0, 1 a stored "0"
    // becomes "1". A number no mode claims is returned as it was stored.
    for (int position = 0; position < modes.size(); ++position)
        if (modes.getReference (position).legacyIndex == legacy)
            return juce::String (position);
    return storedValue;
}
