/*
 * Builds suite modules straight into bare parent graphs and checks that they match the ones inside
 * the full processor and work without it. OwnParameters supplies and owns the parameters,
 * PresetLog takes the place of the preset loader, and structureOf turns a subtree into text so
 * that two graphs can be compared as strings. The later tests follow one path: set a parameter,
 * call the module's updater, read the node it should have changed. Parameters, log and preset map
 * are declared before the modules and graphs that receive them, so they are destroyed after them.
 */
#include "ModulePresetSupport.h"

#include "dsp/Delay.h"
#include "dsp/DelayLine.h"
#include "dsp/Gain.h"
#include "plugin/ResourceTable.h"
#include "products/modules/DeEsserModule.h"
#include "products/modules/DynamicsModule.h"
#include "products/modules/SfxModule.h"
#include "products/modules/SpaceModule.h"
#include "products/modules/ToneModule.h"

#include <functional>
#include <vector>

// A module owned by a product that owns nothing else (as a single-module product
// will): it is built from what it is given, node for node as in the suite, and
// its updaters work on their own.
namespace kelotest::standalonemodule
{
namespace
{
using StandaloneModule = ProFixture;

/** The parameters a single-module product would own, kept alive by the test. */
struct OwnParameters
{
    // The returned pointer is borrowed and stays valid only as long as this object. The defaults
    // give a 0 to 1 parameter resting at 0, so number ("tone", -1.0f) runs from -1 to 1 and still
    // rests at 0.
    juce::AudioParameterFloat* number (const char* id, float minimum = 0.0f, float maximum = 1.0f, float defaultValue = 0.0f)
    {
        auto* p = new juce::AudioParameterFloat (juce::ParameterID (id, 1), id, juce::NormalisableRange<float> (minimum, maximum), defaultValue);
        owned.emplace_back (p);
        return p;
    }

    juce::AudioParameterChoice* choice (const char* id, const juce::StringArray& choices, int defaultIndex = 0)
    {
        auto* p = new juce::AudioParameterChoice (juce::ParameterID (id, 1), id, choices, defaultIndex);
        owned.emplace_back (p);
        return p;
    }

    // Takes the value in the parameter's own units, since the host call expects it normalised: -12
    // on a -12 to 12 trim becomes 0, and index 1 of four choices becomes 1/3.
    static void set (juce::RangedAudioParameter* p, float plainValue)
    {
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Nothing here requires ids to be unique, which lets one test hand out several parameters
    // called "mode" or "trim".
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;
};

/** Records the presets a module asks its product to load. */
struct PresetLog : ModePresets::Loader
{
    // The slot is the name's index in the list. A name asked for twice gets two slots, both
    // leading back to the same name.
    int slotOf (const juce::String& name) override
    {
        names.add (name);
        return names.size() - 1;
    }

    // Turns the slot back into its name so that tests can compare names. StringArray gives an
    // empty string for an index out of range, so a wrong slot would show up as an empty entry.
    void apply (int slot) override { loaded.add (names[slot]); }

    // updateMode reaches apply through this reference long after the ModePresets was made, so the
    // log must outlive the module.
    ModePresets::Loader& loader() { return *this; }

    juce::StringArray names, loaded;
};

struct NoListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
};

/** A subtree as text: every node's name and tag, its children in order and,
    for a graph, its connections by node name. */
juce::String structureOf (zufx::Processor& node)
{
    // Two nodes in a graph read like "outer[T] {a[T]; b[T]; } a:0>b:0". Parameter values are not
    // part of the text, so subtrees that differ only in their settings compare equal.
    juce::String text = node.getName() + "[" + node.getTag() + "]";
    auto children = node.getChildren();
    if (!children.isEmpty())
    {
        text << " {";
        for (auto* child : children)
            text << structureOf (*child) << "; ";
        text << "}";
    }
    if (auto* graph = dynamic_cast<zufx::Graph*> (&node))
        for (const auto& [from, fromChannel, to, toChannel] : connectionsOf (*graph))
            text << " " << from << ":" << fromChannel << ">" << to << ":" << toChannel;
    return text;
}

bool isSet (juce::AudioProcessorParameter* p)
{
    return p->getValue() >= 0.5f;
}
} // namespace

TEST_F (StandaloneModule, EachBuildsNodeForNodeWhatTheSuiteBuilds)
{
    OwnParameters own;
    NoListener listener;
    PresetLog log;
    const juce::StringArray noModes;
    const BackgroundPresetLoader::PresetMap noPresets;

    // buildAlone is stored rather than run at once, so each module is built inside the loop under
    // its own trace and a failure names it. inSuite is borrowed from the fixture's processor.
    struct Row
    {
        const char* name;
        std::function<zufx::Processor*(zufx::Graph&)> buildAlone;
        zufx::Processor* inSuite;
    };
    // Each module is kept alive by the parent graph it was built into (it owns the nodes).
    DynamicsModule dynamics;
    DeEsserModule deEsser;
    ToneModule tone;
    SpaceModule space;
    SfxModule sfx;
    const std::vector<Row> rows{
        {"Dynamics", [&] (zufx::Graph& parent)
         {
             dynamics.build (parent, {own.number ("gate"), own.number ("comp"), own.number ("color", 0.5f, 2.0f, 1.0f), own.number ("trim", -12.0f, 12.0f)},
                             ModePresets (noModes, own.choice ("mode", {"a"}), log.loader()));
             // The tags must be in place before the comparison, because structureOf writes them
             // into the text.
             dynamics.applyTag();
             return dynamics.getGraph();
         },
         &nodeNamed (pro->mainGraph, "dynamicsGraph")},
        {"De-esser", [&] (zufx::Graph& parent)
         {
             deEsser.build (parent, {own.number ("amount"), own.number ("frequency", 1.0f, 10.0f, 5.2f)});
             deEsser.applyTag();
             return deEsser.getGraph();
         },
         &nodeNamed (pro->mainGraph, "deEsserGraph")},
        {"Tone", [&] (zufx::Graph& parent)
         {
             tone.build (parent,
                         {own.number ("low", -1.0f), own.number ("mid", -1.0f), own.number ("high", -1.0f), own.number ("lowFreq", -1.0f),
                          own.number ("midFreq", -1.0f), own.number ("highFreq", -1.0f), own.number ("air"), own.number ("trim", -12.0f, 12.0f)},
                         ModePresets (noModes, own.choice ("mode", {"a"}), log.loader()),
                         ModePresets (noModes, own.choice ("airMode", {"a"}), log.loader()), listener);
             tone.applyTag();
             return tone.getGraph();
         },
         &nodeNamed (pro->mainGraph, "toneGraph")},
        {"Space", [&] (zufx::Graph& parent)
         {
             space.build (parent,
                          {own.number ("decay"), own.number ("tone", -1.0f), own.number ("reverbDuck"), own.number ("reverbLevel"), own.choice ("rate", {"1/8"}), own.choice ("delayMode", {"Mono", "Ping-Pong"}), own.number ("delayDuck"), own.number ("delayLevel"), own.number ("trim", -12.0f, 12.0f), {2.0f}},
                          ModePresets (noModes, own.choice ("mode", {"a"}), log.loader()),
                          SpaceModule::makeImpulseResponseList (BinaryData::namedResourceList, BinaryData::namedResourceListSize), noPresets);
             space.applyTag();
             return space.getGraph();
         },
         &nodeNamed (pro->mainGraph, "spaceGraph")},
        {"SFX", [&] (zufx::Graph& parent)
         {
             sfx.build (parent, {own.number ("control"), own.number ("enhance"), own.number ("trim", -12.0f, 12.0f)},
                        ModePresets (noModes, own.choice ("mode", {"a"}), log.loader()));
             sfx.applyTag();
             return sfx.getGraph();
         },
         &nodeNamed (pro->mainGraph, "sfxGraph")},
    };

    // Held by pointer so that growing the vector never moves a graph that a module was already
    // built into.
    std::vector<std::unique_ptr<zufx::Graph>> parents;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        parents.push_back (std::make_unique<zufx::Graph> (2));
        auto* alone = row.buildAlone (*parents.back());
        // Stops the test here on null, because the next line dereferences the pointer.
        ASSERT_NE (alone, nullptr);
        EXPECT_EQ (structureOf (*alone), structureOf (*row.inSuite));
        // structureOf starts at the module's own graph and would miss a node left beside it in the
        // parent; this count catches that.
        EXPECT_EQ (parents.back()->getChildren().size(), 1) << "a module adds one node to its parent";
    }
    EXPECT_TRUE (log.loaded.isEmpty()) << "building loads no preset";
}

TEST_F (StandaloneModule, DynamicsAloneFollowsItsParametersAndLoadsItsModesThroughTheGivenLoader)
{
    OwnParameters own;
    PresetLog log;
    auto* comp = own.number ("comp");
    auto* trim = own.number ("trim", -12.0f, 12.0f);
    // The choices pair by index with the names given to ModePresets below, where the empty middle
    // name means that mode has no preset.
    auto* mode = own.choice ("mode", {"first", "no preset", "third"});

    zufx::Graph parent (1);
    DynamicsModule dynamics;
    dynamics.build (parent, {own.number ("gate"), comp, own.number ("color", 0.5f, 2.0f, 1.0f), trim},
                    ModePresets ({"First", "", "Third"}, mode, log.loader()));

    // The mode with a preset goes first, so the log already holds "Third" when the empty one is
    // selected and has to stay exactly that.
    OwnParameters::set (mode, 2.0f);
    dynamics.updateMode();
    OwnParameters::set (mode, 1.0f);
    dynamics.updateMode();
    EXPECT_EQ (log.loaded, juce::StringArray ("Third")) << "a mode without a preset loads nothing";

    auto* compressorBypass = dynamics.nodes().compressorGraph->getBypassParameter();
    // The switch lies at 0.01: 0.0099 is still bypassed and 0.01 already runs. On a 0 to 1 range
    // the normalised value equals the plain one, so the boundary arrives unshifted.
    for (const auto& [amount, bypassed] : {std::pair{0.0f, true}, {0.0099f, true}, {0.01f, false}, {0.5f, false}})
    {
        OwnParameters::set (comp, amount);
        dynamics.updateCompressorBypass();
        EXPECT_EQ (isSet (compressorBypass), bypassed) << amount;
    }

    OwnParameters::set (trim, -12.0f);
    dynamics.updateTrim();
    // The node holds a linear factor while the parameter is in decibels: 10^(-12/20) = 0.25118864.
    EXPECT_NEAR (plain (dynamics.nodes().dynamicsTrim, zufx::Gain::gainId), 0.25118864f, 1.0e-6f);

    // The argument says whether the module runs, so false sets the bypass parameter and true
    // clears it.
    dynamics.updateBypass (false);
    EXPECT_TRUE (isSet (dynamics.getGraph()->getBypassParameter()));
    dynamics.updateBypass (true);
    EXPECT_FALSE (isSet (dynamics.getGraph()->getBypassParameter()));

    // 1.5 ms + 2.5 ms at 48 kHz.
    OwnParameters::set (&param (dynamics.nodes().compLookahead[0], zufx::DelayLine::delayTimeId), 1.5f);
    OwnParameters::set (&param (dynamics.nodes().compLookahead[1], zufx::DelayLine::delayTimeId), 2.5f);
    // The latency is the sum of both delay times in samples: 4 ms at 48 samples per ms is 192.
    EXPECT_EQ (dynamics.lookaheadLatency (48000.0), 192);
}

// No nodes exist before build, so the updaters have to return without touching any. Calls without
// an expectation are checked by the test getting past them.
TEST_F (StandaloneModule, UpdatersBeforeTheBuildDoNothing)
{
    DynamicsModule dynamics;
    dynamics.updateMode();
    dynamics.updateCompressorBypass();
    dynamics.updateTrim();
    dynamics.updateBypass (false);
    EXPECT_EQ (dynamics.lookaheadLatency (48000.0), 0);

    DeEsserModule deEsser;
    deEsser.updateBypass (false);
    ToneModule tone;
    tone.updateMode();
    tone.updateAirMode();
    tone.updateBypass (false);
    SpaceModule space;
    space.updateParameters();
    space.updateBypass (false);
    space.beginModeChange();
    space.endModeChange();
    // -1 stands for no response, because 0 is already a valid index into the response list.
    EXPECT_EQ (space.modeImpulseResponseIndex(), -1);
    SfxModule sfx;
    sfx.updateMode();
    sfx.updateEnhanceBypass();
}

TEST_F (StandaloneModule, SpaceAloneReadsItsModesResponseFromTheGivenPresets)
{
    OwnParameters own;
    PresetLog log;
    auto* mode = own.choice ("mode", {"has response", "other tag", "no response", "no preset"});

    BackgroundPresetLoader::PresetMap presets;
    // Makes a minimal preset: a tagged root, one named processor and its impulseResponse entry.
    // The root element owns its children, so moving it into the map takes them along.
    auto addPreset = [&presets] (const char* name, const char* tag, const char* processor, const char* response)
    {
        auto preset = std::make_unique<juce::XmlElement> ("BackgroundPreset");
        preset->setAttribute ("tag", tag);
        auto* node = preset->createNewChildElement ("Processor");
        node->setAttribute ("name", processor);
        auto* entry = node->createNewChildElement ("Parameter");
        entry->setAttribute ("id", "impulseResponse");
        entry->setAttribute ("value", response);
        presets[name] = std::move (preset);
    };
    addPreset ("WithResponse", "Space", "convolutionReverb", "_17_KELO_IR_v2_wav"); // the third fixed response
    // This preset and the next each change one thing, the tag here and the processor name there.
    // Both keep a response that exists, so only that change can explain the -1 expected below.
    addPreset ("OtherTag", "Sfx", "convolutionReverb", "_17_KELO_IR_v2_wav");
    addPreset ("OtherNode", "Space", "delay", "_17_KELO_IR_v2_wav");

    zufx::Graph parent (2);
    SpaceModule space;
    // The rate choice picks the delay length by index, so the single rate "1/8" goes with the
    // single length 2.0; a second rate would need a second length.
    space.build (parent,
                 {own.number ("decay"), own.number ("tone", -1.0f), own.number ("reverbDuck"), own.number ("reverbLevel"), own.choice ("rate", {"1/8"}), own.choice ("delayMode", {"Mono", "Ping-Pong"}), own.number ("delayDuck"), own.number ("delayLevel"), own.number ("trim", -12.0f, 12.0f), {2.0f}},
                 ModePresets ({"WithResponse", "OtherTag", "OtherNode", ""}, mode, log.loader()),
                 SpaceModule::makeImpulseResponseList (BinaryData::namedResourceList, BinaryData::namedResourceListSize), presets);
    space.applyTag();

    // No updater runs between setting the mode and asking, so the index must come from the
    // parameter's current value. It counts from zero, which makes the third response 2.
    for (const auto& [choice, expected] : {std::pair{0, 2}, {1, -1}, {2, -1}, {3, -1}})
    {
        OwnParameters::set (mode, (float) choice);
        EXPECT_EQ (space.modeImpulseResponseIndex(), expected) << choice;
    }
    EXPECT_TRUE (log.loaded.isEmpty()) << "reading the response loads nothing";

    // The delay plays the length given for the rate choice; the returns mute when not running.
    space.updateParameters();
    EXPECT_NEAR (plain (space.nodes().delay, "delayTime"), 2.0f, 1.0e-5f);
    // Dynamics answers this call through its graph's bypass parameter, whereas Space uses the mute
    // parameter.
    space.updateBypass (false);
    EXPECT_TRUE (isSet (space.getGraph()->getMuteParameter()));
}
} // namespace kelotest::standalonemodule
