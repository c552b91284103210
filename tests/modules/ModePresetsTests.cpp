/*
 * Checks how the current index of a choice parameter picks a preset name and sends its slot to a
 * loader. The fake loader turns an applied slot back into its name, so the tests compare plain
 * name lists.
 */
#include "products/modules/ModePresets.h"

#include <gtest/gtest.h>

namespace
{
/** Hands out a slot per name asked for and records the names of the slots applied. */
struct Loads : ModePresets::Loader
{
    // A name asked for twice gets two slots, and both lead back to it.
    int slotOf (const juce::String& name) override
    {
        slots.add (name);
        return slots.size() - 1;
    }
    void apply (int slot) override { names.add (slots[slot]); }
    ModePresets::Loader& loader() { return *this; }

    juce::StringArray slots, names;
};
} // namespace

TEST (ModePresets, LoadsThePresetOfTheCurrentChoiceAndNothingForAModeWithout)
{
    juce::AudioParameterChoice mode ({"mode", 1}, "Mode", {"A", "B", "C"}, 0);
    Loads loads;
    const ModePresets presets ({"PresetA", "", "PresetC"}, &mode, loads.loader());

    // Index 1 has an empty name and adds nothing; going back to 0 loads PresetA a second time.
    for (int index : {0, 1, 2, 0})
    {
        mode.setValueNotifyingHost (mode.convertTo0to1 ((float) index));
        presets.loadCurrent();
    }
    EXPECT_EQ (loads.names, juce::StringArray ({"PresetA", "PresetC", "PresetA"}));
}

TEST (ModePresets, AChoiceBeyondTheListOrNoParameterLoadsNothing)
{
    // The mode starts at index 2, past the end of the one-name lists below.
    juce::AudioParameterChoice mode ({"mode", 1}, "Mode", {"A", "B", "C"}, 2);
    Loads loads;
    ModePresets ({"PresetA"}, &mode, loads.loader()).loadCurrent();
    ModePresets ({"PresetA"}, nullptr, loads.loader()).loadCurrent();
    ModePresets().loadCurrent();
    EXPECT_TRUE (loads.names.isEmpty());

    const ModePresets presets ({"PresetA"}, &mode, loads.loader());
    EXPECT_EQ (presets.presetNameAt (0), "PresetA");
    EXPECT_EQ (presets.presetNameAt (1), "");
    EXPECT_EQ (presets.presetNameAt (-1), "");
}

TEST (ModePresets, PresetNamesFollowTheModeListInOrder)
{
    // The empty name stays in the result, so THREE keeps index 2.
    juce::Array<ModeInfo> modes;
    modes.add ({"ONE", "One", 0, 0});
    modes.add ({"TWO", "", 1, -1});
    modes.add ({"THREE", "Three", 2, 1});
    EXPECT_EQ (ModePresets::presetNamesOf (modes), juce::StringArray ({"One", "", "Three"}));
}
