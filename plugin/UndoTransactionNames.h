#pragma once

#include <juce_core/juce_core.h>

/** Names of the undo steps the editors create; each is followed by the parameter's (or
    preset's) name, except where noted. */
namespace UndoTransactionNames
{
inline constexpr const char* sliderChange = "Slider change ";
inline constexpr const char* buttonChange = "Button change ";
inline constexpr const char* editableParamValueChange = "EditableParamValue change ";
inline constexpr const char* modeSelectorChange = "ModuleDisplay mode selector change ";
inline constexpr const char* previousModeChange = "ModuleDisplay::prevModeButton change ";
inline constexpr const char* nextModeChange = "ModuleDisplay::nextModeButton change ";
inline constexpr const char* soloChange = "ModuleDisplay::soloButton change solo"; // complete as it is
inline constexpr const char* dragEQPoint = "Drag EQ point ";                       // + frequency name + " / " + gain name
inline constexpr const char* resetEQPoint = "Reset EQ point ";                     // + frequency name + " / " + gain name
inline constexpr const char* eqPointNameSeparator = " / ";
inline constexpr const char* selectPreset = "Select preset ";
inline constexpr const char* loadAdjacentPreset = "Load prev preset: "; // both the previous and the next button

/** prefix + name, e.g. named (sliderChange, "Air Amount") is "Slider change Air Amount". */
inline juce::String named (const char* prefix, const juce::String& name)
{
    return juce::String (prefix) + name;
}
} // namespace UndoTransactionNames
