/*
 * Tests how presets, resolved ahead of time against a tagged tree, write node parameters. The
 * order is fixed: build a loader over a preset map, tag the tree, resolve, and then write through
 * ModePresets::loadCurrent or directly with apply and a slot. The first test drives this from a
 * choice parameter, the second from several trees that share one map.
 */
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
    // The text is in decibels while the parameter's plain value is a linear gain: "-12" becomes
    // 10^(-12/20), about 0.2512.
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
    // Preset names pair with the choices by index. Choices 0 and 3 share "Quiet", and "Missing" is
    // not in the map.
    const ModePresets modes ({"Quiet", "Loud", "Missing", "Quiet"}, &mode, loader);
    EXPECT_EQ (loader.slotOf ("Quiet"), loader.slotOf ("Quiet")) << "one slot per name";

    modes.loadCurrent();
    EXPECT_EQ (gain.getValue(), initial) << "nothing before the resolve";

    root.setTag ("Mod"); // tags decide what a preset reaches, so the resolve comes after them
    loader.resolve (root);
    EXPECT_EQ (gain.getValue(), initial) << "resolving writes nothing";

    // Choice 2 comes right after choice 0, so its expected 0.2512 is the value left in place: a
    // missing preset writes nothing. Choice 3 follows "Loud" (6 dB, about 1.9953), so its 0.2512
    // must be a fresh write.
    for (const auto& [choice, expected] : {std::pair{1, 1.9952623f}, {0, 0.25118864f}, {2, 0.25118864f}, {1, 1.9952623f}, {3, 0.25118864f}})
    {
        // The setter takes a normalised value, so choice 1 of 0 to 3 goes in as one third.
        mode.setValueNotifyingHost (mode.convertTo0to1 ((float) choice));
        modes.loadCurrent();
        EXPECT_NEAR (gain.convertFrom0to1 (gain.getValue()), expected, 1.0e-5f) << choice;
    }
}

TEST (ResolvedModePresets, TreesOfOneShapeShareTheResolveYetWriteOnlyTheirOwnNodes)
{
    // Held by pointer so that the whole map can be replaced at the end of the test.
    auto presets = std::make_unique<BackgroundPresetLoader::PresetMap>();
    (*presets)["Quiet"] = gainPreset ("level", "-12");

    struct Tree
    {
        explicit Tree (const BackgroundPresetLoader::PresetMap& map, float maximumGain = zufx::Gain::defaultMaximumGain)
            : loader (map)
        {
            gain = addNode<zufx::Gain> (root, "level", maximumGain)->findParameter (zufx::Gain::gainId);
            root.setTag ("Mod");
            slot = loader.slotOf ("Quiet");
            // Resolving comes last, once the node exists and carries the tag that the preset asks
            // for.
            loader.resolve (root);
        }
        float plain() const { return gain->convertFrom0to1 (gain->getValue()); }

        // Declared before the loader, so the graph is destroyed after it.
        zufx::Graph root{1};
        ResolvedModePresets loader;
        juce::RangedAudioParameter* gain = nullptr;
        int slot = 0;
    };

    constexpr float quiet = 0.25118864f; // -12 dB
    auto first = std::make_unique<Tree> (*presets);
    Tree second (*presets);
    const auto untouched = second.plain();
    first->loader.apply (first->slot);
    EXPECT_NEAR (first->plain(), quiet, 1.0e-5f);
    EXPECT_EQ (second.plain(), untouched) << "the first tree's mode wrote only its own node";

    // The first tree goes before the second has applied anything, so the write below cannot lean
    // on the first tree's nodes.
    first.reset();
    second.loader.apply (second.slot);
    EXPECT_NEAR (second.plain(), quiet, 1.0e-5f) << "the second tree's writes outlive the first tree";

    // Same names, another range: resolved for its own range, not given the first shape's values.
    Tree wider (*presets, 8.0f);
    // The same gain sits at another normalised position in this range, so a value reused from the
    // first shape would miss 0.2512.
    wider.loader.apply (wider.slot);
    EXPECT_NEAR (wider.plain(), quiet, 1.0e-5f);

    // Presets parsed again (another bundle's, or the same after every instance went) are resolved again.
    presets = std::make_unique<BackgroundPresetLoader::PresetMap>();
    (*presets)["Quiet"] = gainPreset ("level", "-6");
    // The new map holds the same name with -6 dB, about 0.5012; a result kept from the old map
    // would still give 0.2512.
    Tree later (*presets);
    later.loader.apply (later.slot);
    EXPECT_NEAR (later.plain(), 0.50118723f, 1.0e-5f);
}
