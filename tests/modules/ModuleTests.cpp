/*
 * Drives a small module through its build and its updaters, then reads the result from the nodes
 * it made. The probe builds a graph with a gain inside a parent graph and hands over its switch,
 * idle knob, presets and trim knob as each test asks. Updaters are called by hand after a
 * parameter changes, so each check sees the effect of a known call. Presets and follow-ups land in
 * one shared log, which makes their order visible.
 */
#include "products/modules/AddNode.h"
#include "products/modules/Module.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
/** Records, in one list, the presets applied and the follow-up after each. */
struct Log : ModePresets::Loader
{
    // Slots count up from 0 in the order of the requests, so a slot is also the index of its name.
    int slotOf (const juce::String& name) override
    {
        slots.add (name);
        return slots.size() - 1;
    }
    void apply (int slot) override { events.add (slots[slot]); }

    juce::StringArray slots, events;
};

/** The smallest module: a root graph holding a trim. The build hands over
    only what it is told to, as the modules without modes or trim do. */
struct ProbeModule : Module
{
    static constexpr const char* tag = "Probe";
    ProbeModule() noexcept
        : Module (tag)
    {
    }

    // What a test hands over. The defaults give a module that is bypassed rather than muted and
    // has no idle knob, presets or trim knob.
    struct Set
    {
        bool mute = false;
        const juce::RangedAudioParameter* idleKnob = nullptr;
        std::optional<ModePresets> presets;
        const juce::RangedAudioParameter* trimKnob = nullptr;
    };

    // Must run before trimGain(), which follows the trim pointer set here. The graph comes first
    // because the trim is added to it.
    void build (zufx::Graph& parent, Set set)
    {
        graph = addNode<zufx::Graph> (parent, "probeGraph", 1);
        trim = addNode<zufx::Gain> (*graph, "probeTrim");
        // The root gets one of the graph's two switches; the bypass test checks that the other
        // stays off.
        setRoot (*graph, set.mute ? graph->getMuteParameter() : graph->getBypassParameter(), set.idleKnob);
        if (set.presets)
            setModePresets (std::move (*set.presets));
        if (set.trimKnob != nullptr)
            setTrim (*trim, set.trimKnob);
    }

    // The node's parameter stores 0..1, so the value is converted back to a plain gain that can be
    // compared with a factor such as 1.0.
    float trimGain() const
    {
        auto* gain = trim->findParameter (zufx::Gain::gainId);
        return gain->convertFrom0to1 (gain->getValue());
    }

    // Stays null in tests that don't look at the follow-up, and then nothing is recorded.
    Log* followUps = nullptr;
    zufx::Graph* graph = nullptr;
    zufx::Gain* trim = nullptr;

private:
    void afterModePreset() override
    {
        if (followUps != nullptr)
            followUps->events.add ("follow-up");
    }
};

// A switch is stored as a float, and from the middle of its range up it counts as on.
bool isSet (const juce::AudioProcessorParameter* p)
{
    return p->getValue() >= 0.5f;
}

// The braces build the parameter directly in the caller's variable; it can't be copied.
juce::AudioParameterFloat makeKnob (const char* id, float minimum, float maximum)
{
    return {juce::ParameterID (id, 1), id, juce::NormalisableRange<float> (minimum, maximum), 0.0f};
}
} // namespace

TEST (Module, UpdatersBeforeTheBuildOrWithoutModesAndTrimWriteNothing)
{
    // Nothing has been built, so there is no graph or trim to write to, and each call must simply
    // return.
    ProbeModule unbuilt;
    unbuilt.updateBypass (false);
    unbuilt.updateMode();
    unbuilt.updateTrim();
    unbuilt.applyTag();
    EXPECT_EQ (unbuilt.getGraph(), nullptr);

    zufx::Graph parent (1);
    ProbeModule bare;
    bare.build (parent, {});
    const auto gainBefore = bare.trimGain();
    bare.updateMode();
    bare.updateTrim();
    EXPECT_EQ (bare.trimGain(), gainBefore) << "no trim knob was handed over";
    EXPECT_EQ (bare.getGraph(), bare.graph);
}

TEST (Module, ModeAppliesThePresetThenTheFollowUp)
{
    Log log;
    juce::AudioParameterChoice mode ({"mode", 1}, "Mode", {"A", "none", "C"}, 0);
    zufx::Graph parent (1);
    ProbeModule module;
    module.followUps = &log;
    module.build (parent, {false, nullptr, ModePresets ({"PresetA", "", "PresetC"}, &mode, log), nullptr});

    // Index 2 logs PresetC and a follow-up, index 1 has an empty name and logs the follow-up
    // alone: three events in all.
    for (int index : {2, 1})
    {
        mode.setValueNotifyingHost (mode.convertTo0to1 ((float) index));
        module.updateMode();
    }
    // A mode without a preset still gets the follow-up: the knobs may have moved.
    EXPECT_EQ (log.events, juce::StringArray ({"PresetC", "follow-up", "follow-up"}));
}

TEST (Module, BypassFollowsRunningAndTheIdleKnob)
{
    auto amount = makeKnob ("amount", 0.0f, 1.0f);
    struct Row
    {
        bool mute;
        bool withIdleKnob;
        float amount;
        bool running;
        bool out;
    };
    // The idle threshold is 0.01 of the knob.
    const Row rows[]{
        {false, false, 0.0f, true, false},
        {false, false, 0.0f, false, true},
        {false, true, 0.0f, true, true},
        {false, true, 0.0099f, true, true},
        {false, true, 0.01f, true, false},
        {false, true, 0.5f, false, true},
        {true, false, 0.0f, false, true},
        {true, false, 0.0f, true, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.mute ? "mute" : "bypass") + (row.withIdleKnob ? " idle " : " ") + juce::String (row.amount) + (row.running ? " running" : " stopped"));
        zufx::Graph parent (1);
        ProbeModule module;
        module.build (parent, {row.mute, row.withIdleKnob ? &amount : nullptr, std::nullopt, nullptr});
        // One knob serves all rows, so it is set each time and no row inherits the last amount.
        amount.setValueNotifyingHost (amount.convertTo0to1 (row.amount));

        module.updateBypass (!row.running); // from the other state, so that the row's write shows
        module.updateBypass (row.running);

        const auto* written = row.mute ? module.graph->getMuteParameter() : module.graph->getBypassParameter();
        const auto* other = row.mute ? module.graph->getBypassParameter() : module.graph->getMuteParameter();
        EXPECT_EQ (isSet (written), row.out);
        EXPECT_FALSE (isSet (other)) << "only the switch handed over is written";
    }
}

TEST (Module, TrimIsTheKnobsDecibelsAsGainAndTheTagReachesTheNodes)
{
    auto trim = makeKnob ("trim", -12.0f, 12.0f);
    zufx::Graph parent (1);
    parent.setTag ("Parent");
    ProbeModule module;
    module.build (parent, {false, nullptr, std::nullopt, &trim});

    // The gain is 10^(dB/20): -12 dB gives 0.2512, 0 dB gives 1 and 6 dB gives 1.9953.
    for (const auto& [decibels, gain] : {std::pair{-12.0f, 0.25118864f}, {0.0f, 1.0f}, {6.0f, 1.9952623f}})
    {
        trim.setValueNotifyingHost (trim.convertTo0to1 (decibels));
        module.updateTrim();
        EXPECT_NEAR (module.trimGain(), gain, 1.0e-5f) << decibels;
    }

    // The tag goes from the module's own graph down to its trim and leaves the parent above
    // untouched.
    module.applyTag();
    EXPECT_EQ (module.graph->getTag(), "Probe");
    EXPECT_EQ (module.trim->getTag(), "Probe");
    EXPECT_EQ (parent.getTag(), "Parent");
}
