#include "products/modules/AddNode.h"
#include "products/modules/ResolvedModePresets.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"

#include <gtest/gtest.h>

namespace
{
/** A preset that sets the gain of the node of that name, tagged "Mod". */
std::unique_ptr<juce::XmlElement> gainPreset (const char* node, const char* value)
{
    auto preset = std::make_unique<juce::XmlElement> ("BackgroundPreset");
    preset->setAttribute ("tag", "Mod");
    auto* processor = preset->createNewChildElement ("Processor");
    processor->setAttribute ("name", node);
    auto* entry = processor->createNewChildElement ("Parameter");
    entry->setAttribute ("id", zufx::Gain::gainId);
    entry->setAttribute ("value", value);
    return preset;
}
} // namespace

TEST (ResolvedModePresets, ModesApplyTheirPresetsResolvedOnceTheTreeIsTagged)
{
    BackgroundPresetLoader::PresetMap presets;
    presets["Quiet"] = gainPreset ("level", "-12");
    presets["Loud"] = gainPreset ("level", "6");

    zufx::Graph root (1);
    auto* level = addNode<zufx::Gain> (root, "level");
    auto& gain = *level->findParameter (zufx::Gain::gainId);
    const auto initial = gain.getValue();

    ResolvedModePresets loader (presets);
    juce::AudioParameterChoice mode ({"mode", 1}, "Mode", {"quiet", "loud", "unknown", "quiet again"}, 0);
    const ModePresets modes ({"Quiet", "Loud", "Missing", "Quiet"}, &mode, loader);
    EXPECT_EQ (loader.slotOf ("Quiet"), loader.slotOf ("Quiet")) << "one slot per name";

    modes.loadCurrent();
    EXPECT_EQ (gain.getValue(), initial) << "nothing before the resolve";

    root.setTag ("Mod"); // tags decide what a preset reaches, so the resolve comes after them
    loader.resolve (root);
    EXPECT_EQ (gain.getValue(), initial) << "resolving writes nothing";

    for (const auto& [choice, expected] : {std::pair{1, 1.9952623f}, {0, 0.25118864f}, {2, 0.25118864f}, {1, 1.9952623f}, {3, 0.25118864f}})
    {
        mode.setValueNotifyingHost (mode.convertTo0to1 ((float) choice));
        modes.loadCurrent();
        EXPECT_NEAR (gain.convertFrom0to1 (gain.getValue()), expected, 1.0e-5f) << choice;
    }
}
