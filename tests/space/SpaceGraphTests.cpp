/*
 * Checks the processor's node graph and the ways a host knob reaches it. The tests first pin down
 * names, wiring, tags and mapper targets. They then move knobs through host or setHost and read
 * the result back from node parameters with param, plain, isOn or expectPresetValue. Every test
 * begins with its own processor in the start-up state, but the steps inside a test share it, so
 * their order matters where an expectation depends on what the step before left behind. The
 * remaining tests compare the graph with literal tables of preset values and check that preset
 * entries address real nodes.
 */
#include "SpaceFixture.h"
#include "support/PresetLint.h"

#include "convolution/Convolution2.h"
#include "dsp/Compressor.h"
#include "dsp/Delay.h"
#include "dsp/Gain.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/VolumeMeter.h"
#include "support/NotificationCounter.h"

#include <functional>
#include <limits>

namespace kelotest
{
namespace
{
using SpaceGraph = SpaceFixture;

// Walks depth first and visits a child before that child's own descendants. The root passed in is
// not visited, so a caller that cares about it must check it separately. A node without children
// ends the recursion.
void forEachNode (zufx::Processor& root, const std::function<void (zufx::Processor&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        visit (*child);
        forEachNode (*child, visit);
    }
}
} // namespace

// Compares the built graph with a written-out picture of it, from the outside in: children,
// connections, tags, node settings, and finally which knob drives which parameters. Adding,
// renaming or rewiring a node means changing the matching list here.
TEST_F (SpaceGraph, NodesConnectionsTagsAndMapperTargets)
{
    auto& root = space->mainGraph;
    // ASSERT rather than EXPECT, because without the module's graph the checks below have no
    // subject and the test should end here.
    ASSERT_NE (space->getSpace().nodes().spaceGraph, nullptr);
    auto& spaceGraph = nodeNamed<zufx::Graph> (space->mainGraph, "spaceGraph");

    EXPECT_EQ (root.getName(), "graph");
    // The names are joined into one string, so the order of the children counts as well as their
    // presence.
    EXPECT_EQ (childNames (root).joinIntoString (","), "inputGain,inputMeter,outputGain,outputMeter,spaceGraph,dryGain,dryParamMapper");
    EXPECT_EQ (childNames (spaceGraph).joinIntoString (","),
               "reverbInMeter,convolutionReverb,reverbToneFilter,reverbDuckComp,reverbDuckMeter,reverbLevel,reverbOutMeter,"
               "reverbParamMapper,reverbDuckParamMapper,reverbDecayTimeParamMapper,delayInMeter,delay,delayDuckComp,"
               "delayDuckMeter,delayLevel,delayOutMeter,delayParamMapper,delayDuckParamMapper,spaceToneParamMapper");
    // The two filters are children of the delay and not its siblings, which is why the list above
    // lacks them. Their names carry the "delay." prefix, and the mapper targets below use that
    // full name.
    EXPECT_EQ (childNames (nodeNamed (space->mainGraph, "delay")).joinIntoString (","), "delay.hpf,delay.lpf");

    // Two parallel paths leave input 0, one through the reverb and one through the delay, and meet
    // again at output 0. Input 2 skips both effects and goes to input 2 of each compressor, the
    // side that makes it duck. Output 2 of each compressor carries its gain reduction to the duck
    // meter and does not reach the module's output.
    EXPECT_EQ (connectionsOf (spaceGraph), stereoPairs ({{"in", 0, "reverbInMeter", 0},
                                                         {"reverbInMeter", 0, "convolutionReverb", 0},
                                                         {"convolutionReverb", 0, "reverbToneFilter", 0},
                                                         {"reverbToneFilter", 0, "reverbDuckComp", 0},
                                                         {"reverbDuckComp", 0, "reverbLevel", 0},
                                                         {"reverbLevel", 0, "reverbOutMeter", 0},
                                                         {"reverbOutMeter", 0, "out", 0},
                                                         {"in", 0, "delayInMeter", 0},
                                                         {"delayInMeter", 0, "delay", 0},
                                                         {"delay", 0, "delayDuckComp", 0},
                                                         {"delayDuckComp", 0, "delayLevel", 0},
                                                         {"delayLevel", 0, "delayOutMeter", 0},
                                                         {"delayOutMeter", 0, "out", 0},
                                                         {"in", 2, "reverbDuckComp", 2},
                                                         {"reverbDuckComp", 2, "reverbDuckMeter", 0},
                                                         {"in", 2, "delayDuckComp", 2},
                                                         {"delayDuckComp", 2, "delayDuckMeter", 0}}));
    // Channel 2 of the Space module is fed straight from inputGain, so the ducking follows the
    // input signal after the input gain has been applied. The dry path branches off after
    // inputMeter and joins the wet signal at outputGain, so the output gain scales both together.
    EXPECT_EQ (connectionsOf (root), stereoPairs ({{"in", 0, "inputGain", 0},
                                                   {"inputGain", 0, "inputMeter", 0},
                                                   {"inputMeter", 0, "spaceGraph", 0},
                                                   {"spaceGraph", 0, "outputGain", 0},
                                                   {"outputGain", 0, "outputMeter", 0},
                                                   {"outputMeter", 0, "out", 0},
                                                   {"inputGain", 0, "spaceGraph", 2},
                                                   {"inputMeter", 0, "dryGain", 0},
                                                   {"dryGain", 0, "outputGain", 0}}));

    // "Global" on the frame; "Space" on the module's graph, all below it and the dry path.
    const juce::StringArray spaceTagged{"spaceGraph", "dryGain", "dryParamMapper"};
    EXPECT_EQ (root.getTag(), "Global");
    // This loop covers the direct children only, including spaceGraph itself, which the recursive
    // walk after it leaves out. Together they reach the whole module.
    for (auto* child : root.getChildren())
        EXPECT_EQ (child->getTag(), spaceTagged.contains (child->getName()) ? "Space" : "Global") << child->getName();
    forEachNode (spaceGraph, [] (zufx::Processor& node)
                 { EXPECT_EQ (node.getTag(), "Space") << node.getName(); });

    using C = zufx::Compressor;
    // The flags are compared as a whole, so an extra flag fails just as a lacking one does. The
    // sidechain and gain reduction flags belong with the channel 2 connections checked above.
    for (auto* duck : {space->getSpace().nodes().reverbDuckComp, space->getSpace().nodes().delayDuckComp})
        EXPECT_EQ (duck->getFlags(), C::flagSidechain | C::flagGainReductionOutput | C::flagOwnBypass | C::flagMix) << duck->getName();
    for (auto* meter : {space->getSpace().nodes().reverbDuckMeter, space->getSpace().nodes().delayDuckMeter})
        EXPECT_EQ (meter->getKind(), zufx::VolumeMeter::gainReductionMeter) << meter->getName();
    EXPECT_EQ (space->getSpace().nodes().reverbToneFilter->getSelectedType(), zufx::IIRFilter::highShelf);

    // Largest gains: +24 dB on the returns and the gain stages, unity on the dry path.
    for (auto* gain : std::initializer_list<const zufx::Gain*>{space->getSpace().nodes().reverbLevel, space->getSpace().nodes().delayLevel, space->getGainNodes().inputGain, space->getGainNodes().outputGain})
        EXPECT_NEAR (gain->getGainParameter()->getNormalisableRange().end, 15.848933f, 1.0e-4f) << gain->getName();
    // Gains are stored as linear factors: +24 dB is 10^(24/20) = 15.848933, the end checked above.
    // Here the range ends at 1, which is 0 dB, so the dry knob can lower the signal but not raise
    // it.
    EXPECT_FLOAT_EQ (space->getDryNodes().dryGain->getGainParameter()->getNormalisableRange().end, 1.0f);

    // Ties a mapper to the host knob that drives it and to its targets in order. The order matters
    // beyond the string comparison, since the loop below uses the first target to see whether the
    // knob has an effect.
    struct MapperRow
    {
        const zufx::ParamMapper* mapper;
        const char* control;
        const char* targets;
    };
    // The two duck mappers drive the same seven parameters, each on its own compressor. The tone
    // knob is the one that reaches into both effects: it moves the reverb's shelf and both filters
    // of the delay.
    const MapperRow mappers[]{
        {space->getSpace().nodes().reverbParamMapper, "space_reverb_level", "reverbLevel/gain/0"},
        {space->getSpace().nodes().reverbDuckParamMapper, "reverb_duck",
         "reverbDuckComp/threshold/0,reverbDuckComp/gain/0,reverbDuckComp/mix/0,reverbDuckComp/ratio/0,"
         "reverbDuckComp/pf_release/0,reverbDuckComp/attack/0,reverbDuckComp/release/0"},
        {space->getSpace().nodes().reverbDecayTimeParamMapper, "reverb_decay_time", "convolutionReverb/decayTime/0,convolutionReverb/decayTimeDisplay/0"},
        {space->getSpace().nodes().delayParamMapper, "space_delay_level", "delayLevel/gain/0"},
        {space->getSpace().nodes().delayDuckParamMapper, "delay_duck",
         "delayDuckComp/threshold/0,delayDuckComp/gain/0,delayDuckComp/mix/0,delayDuckComp/ratio/0,"
         "delayDuckComp/pf_release/0,delayDuckComp/attack/0,delayDuckComp/release/0"},
        {space->getSpace().nodes().spaceToneParamMapper, "space_tone", "reverbToneFilter/gain/0,reverbToneFilter/q/0,delay.lpf/cutoff/0,delay.hpf/cutoff/0"},
        {space->getDryNodes().dryParamMapper, "dry_level", "dryGain/gain/0"},
    };
    for (const auto& row : mappers)
    {
        // Has to come before the next line, which dereferences the mapper.
        ASSERT_NE (row.mapper, nullptr);
        EXPECT_EQ (targetsOf (row.mapper), row.targets) << row.mapper->getName();

        // The control moves the first target: its ends give the target's ends.
        const auto& target = row.mapper->getTargets().getReference (0);
        // Taken while the knob is still at its start position, so that the comparison after the
        // move has something to differ from.
        const auto before = target.parameter->getValue();
        auto& control = host (row.control);
        const auto original = control.getValue();
        // Jumps to the end farther from the current position, so the move is at least half the
        // travel. The decay knob at 0.8 goes to 0, while the tone knob, at exactly 0.5 in
        // normalised terms, goes to 1. The check asks only that the target moves, not by how much.
        control.setValueNotifyingHost (original > 0.5f ? 0.0f : 1.0f);
        EXPECT_NE (target.parameter->getValue(), before) << row.control << " moves " << row.mapper->getName();
        // Put back so that the next row again finds all the other knobs at their start positions.
        control.setValueNotifyingHost (original);
    }
    // The ids the presets use; the longest lose the end of the node name.
    for (const auto& [mapper, id] : {std::pair{space->getSpace().nodes().reverbDecayTimeParamMapper, "convolutionReve/decayTime/min"},
                                     std::pair{space->getSpace().nodes().reverbDecayTimeParamMapper, "convolut/decayTimeDisplay/skew"},
                                     std::pair{space->getSpace().nodes().reverbDuckParamMapper, "reverbDuckComp/pf_release/max"},
                                     std::pair{space->getSpace().nodes().delayDuckParamMapper, "delayDuckComp/release/skew"},
                                     std::pair{space->getSpace().nodes().spaceToneParamMapper, "delay.hpf/cutoff/min"},
                                     std::pair<const zufx::ParamMapper*, const char*>{space->getDryNodes().dryParamMapper, "dryGain/gain/max"}})
        EXPECT_NE (mapper->findParameter (id), nullptr) << id;
}

// The order is part of the expectation, not just the set of names: EveryModeLoadsItsPreset
// addresses the first six responses by their index. A new response inserted at the head would
// shift them.
TEST_F (SpaceGraph, TheReverbChoosesAmongTheFourteenResponsesInTheirOrder)
{
    const char* const expected[]{
        "_09_KELO_IR_v2_wav", "_23_KELO_IR_v3_wav", "_17_KELO_IR_v2_wav", "_22_KELO_IR_v3_wav", "_19_KELO_IR_v2_wav",
        "_20_KELO_IR_v2_wav", "_10_KeloPro_IR_M7_B0R1_v1_wav", "_12_KeloPro_IR_M7_B0R3_v1_wav", "_14_KeloPro_IR_M7_B0R5_v1_wav",
        "_17_KeloPro_IR_M7_B0R8_v1_wav", "KeloPro_SPACE_IR_Ambiance__v1_wav", "KeloPro_SPACE_IR_LargeRoom__v1_wav",
        "KeloPro_SPACE_IR_RetroChamber__v1_wav", "KeloPro_SPACE_IR_VintageHall__v1_wav"};

    auto& choice = space->getSpace().nodes().convolutionReverb->getImpulseResponseParameter();
    ASSERT_EQ (choice.choices.size(), (int) std::size (expected));
    for (int i = 0; i < (int) std::size (expected); ++i)
        EXPECT_EQ (choice.choices[i], expected[i]);
    EXPECT_EQ (space->getSpace().nodes().convolutionReverb->getIRInfos().size(), 14) << "every response is embedded and decodes";
}

// Runs one sequence of knob positions on each duck knob and looks at the bypass switch of its
// compressor. The threshold lies at 0.01: that value itself switches the compressor on, while
// 0.0099 switches it off again.
TEST_F (SpaceGraph, DuckCompressorsSwitchOffBelowOnePercentAndWriteOnlyChanges)
{
    // The written field says whether this step must notify the listeners of bypass. It depends on
    // the state the step before left: 0.005 writes nothing because the compressor is already
    // bypassed, 0.01 writes once it must switch on, 0.2 and 0.3 keep that state silently, and
    // 0.0099 writes again. Steps cannot be reordered without working this field out anew.
    struct Step
    {
        float amount;
        bool bypassed;
        bool written;
    };
    // From a fresh instance (0 %: bypassed).
    const Step steps[]{{0.005f, true, false}, {0.01f, false, true}, {0.2f, false, false}, {0.3f, false, false}, {0.0099f, true, true}, {0.0f, true, false}, {1.0f, false, true}};

    for (const auto& [knob, duck] : {std::pair{"reverb_duck", space->getSpace().nodes().reverbDuckComp}, std::pair{"delay_duck", space->getSpace().nodes().delayDuckComp}})
    {
        auto& bypass = param (duck, "bypass");
        // The step table assumes this starting state. If it did not hold, the first expectations
        // about writes would mean nothing.
        EXPECT_TRUE (isOn (duck, "bypass")) << knob << " at 0 %";
        for (const auto& step : steps)
        {
            // A new counter for each step, created before the knob moves, so it counts the
            // notifications of this step alone.
            NotificationCounter counter (bypass);
            setHost (knob, step.amount);
            EXPECT_EQ (isOn (duck, "bypass"), step.bypassed) << knob << " at " << step.amount;
            EXPECT_EQ (counter.count > 0, step.written) << knob << " at " << step.amount;
            // isOn splits the value at 0.5 and would accept 0.7 as on. This exact comparison makes
            // sure that the switch holds a true 0 or 1.
            EXPECT_TRUE (bypass.getValue() == 0.0f || bypass.getValue() == 1.0f);
        }
    }
}

// The delay time is held in sixteenth notes and follows the rate knob. The mode knob sets two
// parameters at once, pingPong and rightGain, and both are written only when the mode really
// changes.
TEST_F (SpaceGraph, DelayTimeFollowsTheRateAndTheModeSetsPingPongAndRightGain)
{
    auto* delay = space->getSpace().nodes().delay;
    EXPECT_FLOAT_EQ (plain (delay, "delayTime"), 2.0f) << "1/8 from the start";
    EXPECT_TRUE (isOn (delay, "pingPong"));
    // In ping-pong mode the right side is lowered by 3 dB: 10^(-3/20) = 0.70794576. In mono it is
    // back at 1, as the steps below show.
    EXPECT_NEAR (plain (delay, "rightGain"), 0.70794576f, 1.0e-6f);

    // Listed in the order of the rate choices. A triplet is two thirds of the straight length and
    // a dotted note one and a half times it: 1/8t is 2 x 2/3 = 1.333333 and 1/4d is 4 x 1.5 = 6.
    const float sixteenths[]{0.6666667f, 1.0f, 1.5f, 1.333333f, 2.0f, 3.0f, 2.666667f, 4.0f, 6.0f, 5.333333f, 8.0f, 12.0f, 16.0f};
    for (int i = 0; i < (int) std::size (sixteenths); ++i)
    {
        // The knob's plain range is 0 to 12, so the index of a rate is also its host value.
        setHost ("delay_rate", (float) i);
        EXPECT_NEAR (plain (delay, "delayTime"), sixteenths[i], 1.0e-5f) << space->delayRateNames[i];
    }

    struct Step
    {
        const char* mode;
        bool pingPong;
        float rightGain;
        bool written;
    };
    // The processor starts in Ping-Pong, so the first Mono is a change and must write. Each mode
    // then comes a second time, where nothing may be written.
    const Step steps[]{{"Mono", false, 1.0f, true}, {"Mono", false, 1.0f, false}, {"Ping-Pong", true, 0.70794576f, true}, {"Ping-Pong", true, 0.70794576f, false}};
    auto& pingPong = param (delay, "pingPong");
    auto& rightGain = param (delay, "rightGain");
    for (const auto& step : steps)
    {
        NotificationCounter pingPongWrites (pingPong), rightGainWrites (rightGain);
        // The position is looked up by name, so the steps do not depend on the order of the
        // choices.
        setHost ("delay_mode", (float) space->delayModeParameter->choices.indexOf (step.mode));
        EXPECT_EQ (isOn (delay, "pingPong"), step.pingPong) << step.mode;
        EXPECT_NEAR (plain (delay, "rightGain"), step.rightGain, 1.0e-6f) << step.mode;
        // The two counts are added: a write to either parameter counts as written, and a step
        // without a change needs both to stay silent.
        EXPECT_EQ (pingPongWrites.count + rightGainWrites.count > 0, step.written) << step.mode;
    }

    // A change of another knob does not write the delay again.
    NotificationCounter delayTimeWrites (param (delay, "delayTime"));
    // Both knobs still stand at 0 here, so 0.4 is a real change for each of them and the zero
    // count below is a meaningful result.
    setHost ("space_delay_level", 0.4f);
    setHost ("reverb_duck", 0.4f);
    EXPECT_EQ (delayTimeWrites.count, 0);
}

// Follows the dry knob to the gain it sets and on to the text shown for that gain. At 0.75 the
// gain is 10^(-5 x 0.25) = 10^-1.25, which is -25 dB.
TEST_F (SpaceGraph, DryLevelSetsTheDryGainAndItsText)
{
    // No preset sets the dry mapper's range: the knob travels the gain's own
    // logarithmic range, 10^-5 (-100 dB) to 1, so each percent is one decibel.
    struct Case
    {
        float dryLevel;
        float decibels;
        const char* text;
    };
    // The last case shows where number and text part: with the knob at 0 the gain is still 10^-5,
    // or -100 dB, but the text already shows the sign for silence.
    const Case cases[]{{1.0f, 0.0f, "0.0"}, {0.5f, -50.0f, "-50.0"}, {0.75f, -25.0f, "-25.0"}, {0.99f, -1.0f, "-1.0"}, {0.0f, -100.0f, "-\xe2\x88\x9e"}};
    for (const auto& c : cases)
    {
        setHost ("dry_level", c.dryLevel);
        const auto gain = plain (space->getDryNodes().dryGain, "gain");
        // The floor of -200 dB replaces JUCE's default of -100 dB. With the default, a gain of
        // exactly 0 would also read as -100 and pass for the smallest gain in the range.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gain, -200.0f), c.decibels, 0.01f) << c.dryLevel;
        // The expected text holds bytes outside ASCII, which juce::String takes correctly only
        // through fromUTF8.
        EXPECT_EQ (KeloSpaceAudioProcessor::dryGainToText (gain, 0), juce::String::fromUTF8 (c.text)) << c.dryLevel;
    }

    // The text alone, at the values its rules turn on.
    const std::pair<float, const char*> texts[]{{1.0f, "0.0"}, {2.0f, "+6.0"}, {0.5f, "-6.0"}, {1.005f, "0.0"}, {0.98f, "-0.2"}, {0.0f, "-\xe2\x88\x9e"}, {0.00001f, "-\xe2\x88\x9e"}, {-1.0f, "-\xe2\x88\x9e"}, {std::numeric_limits<float>::quiet_NaN(), "-\xe2\x88\x9e"}};
    // The sign follows the rounded value: 1.005 is about +0.04 dB and reads "0.0" without a plus,
    // while 2.0 is 6.02 dB and reads "+6.0". A gain of 0.98 is about -0.18 dB and rounds to
    // "-0.2". Zero, the smallest gain of the range, negative values and NaN all give the text for
    // silence.
    for (const auto& [value, text] : texts)
        EXPECT_EQ (KeloSpaceAudioProcessor::dryGainToText (value, 0), juce::String::fromUTF8 (text)) << value;
}

// No knob is moved here, so the values read are those the processor holds once it is initialised.
TEST_F (SpaceGraph, BuildTimePresetsSetTheMetersAndTheDuckRanges)
{
    auto& root = space->mainGraph;
    // Each row gives a node, a parameter id and the expected text. On a mapper the id names the
    // target node, its parameter, and then min, max or skew, the range within which the knob moves
    // that target. Such a range can be narrower than the parameter's own: delayLevel reaches +24
    // dB, but its mapper ends at +16.00.
    const std::tuple<const char*, const char*, const char*> rows[]{
        // "global"
        {"inputMeter", "show6dB", "On"},
        {"inputMeter", "skew", "2.500"},
        {"outputMeter", "max", "+6.00"},
        {"outputMeter", "release", "50.000"},
        // "KeloSpace_Space_onLoad"
        {"reverbInMeter", "skew", "2.950"},
        {"reverbDuckMeter", "min", "+1.00"},
        {"reverbDuckMeter", "max", "+30.00"},
        {"delayOutMeter", "max", "+12.00"},
        {"delayOutMeter", "release", "110.000"},
        {"reverbToneFilter", "cutoff", "2.3k"},
        {"delay.hpf", "slope", "12"},
        {"delay.lpf", "bypass", "Off"},
        {"delayParamMapper", "delayLevel/gain/max", "+16.00"},
        {"reverbDuckParamMapper", "reverbDuckComp/threshold/max", "-50.000"},
        {"reverbDuckParamMapper", "reverbDuckComp/release/skew", "1.207"},
        {"delayDuckParamMapper", "delayDuckComp/ratio/max", "8.000"},
        {"delayDuckParamMapper", "delayDuckComp/release/max", "1478.780"},
        {"spaceToneParamMapper", "reverbToneFilter/q/max", "0.305"},
    };
    for (const auto& [node, id, text] : rows)
        expectPresetValue (root, node, id, text);
}

// Selects each mode through the host knob and compares the nodes with that mode's row. Rows stand
// in mode order, so a mode inserted in the list needs its row at the same position.
TEST_F (SpaceGraph, EveryModeLoadsItsPreset)
{
    // Columns: impulseResponse, decayTime min, decayTime skew,
    // display min, display max, display skew, feedback, lpf min, lpf max, lpf skew, hpf min, hpf max.
    const std::array<std::array<const char*, 12>, 14> table{{
        {"_09_KELO_IR_v2_wav", "31", "1.000", "1.2", "2.6", "1.000", "0.157", "847", "7.0k", "1.000", "423", "627"},
        {"_23_KELO_IR_v3_wav", "57", "0.881", "3.0", "4.8", "0.356", "0.255", "1.3k", "9.8k", "1.000", "417", "941"},
        {"KeloPro_SPACE_IR_LargeRoom__v1_wav", "31", "1.000", "0.5", "2.6", "0.334", "0.232", "1.1k", "3.8k", "1.000", "447", "974"},
        {"_10_KeloPro_IR_M7_B0R1_v1_wav", "62", "1.000", "2.8", "4.8", "0.843", "0.298", "1.2k", "13.0k", "1.000", "98", "1.1k"},
        {"_17_KELO_IR_v2_wav", "31", "1.000", "0.9", "3.6", "0.746", "0.217", "1.5k", "13.1k", "1.308", "119", "334"},
        {"_22_KELO_IR_v3_wav", "31", "1.000", "0.3", "1.4", "0.812", "0.232", "1.1k", "3.8k", "1.000", "447", "974"},
        {"_14_KeloPro_IR_M7_B0R5_v1_wav", "37", "1.000", "0.9", "2.4", "0.569", "0.134", "505", "9.1k", "1.000", "60", "386"},
        {"_19_KELO_IR_v2_wav", "31", "1.000", "0.5", "1.7", "1.087", "0.311", "3.5k", "9.3k", "1.000", "157", "317"},
        {"_17_KeloPro_IR_M7_B0R8_v1_wav", "40", "1.000", "1.1", "2.2", "0.843", "0.207", "1.6k", "9.0k", "1.000", "56", "1.2k"},
        {"_12_KeloPro_IR_M7_B0R3_v1_wav", "53", "1.000", "1.8", "3.8", "1.000", "0.306", "1.5k", "8.8k", "1.000", "292", "974"},
        {"_20_KELO_IR_v2_wav", "62", "0.895", "3.2", "6.0", "0.679", "0.293", "4.3k", "13.5k", "2.314", "108", "181"},
        {"KeloPro_SPACE_IR_RetroChamber__v1_wav", "31", "0.747", "0.7", "4.2", "0.430", "0.157", "1.4k", "4.5k", "1.000", "535", "945"},
        {"KeloPro_SPACE_IR_Ambiance__v1_wav", "50", "0.881", "0.2", "1.3", "0.487", "0.068", "2.3k", "9.8k", "1.000", "176", "508"},
        {"KeloPro_SPACE_IR_VintageHall__v1_wav", "31", "0.747", "0.8", "6.2", "0.706", "0.157", "847", "7.0k", "1.000", "423", "627"},
    }};
    // Gives the node and parameter for each cell of a row, matched by position. A new column needs
    // an entry here, a cell in every row and a larger array width. A row left short would still
    // compile and hold null pointers at its end.
    const std::pair<const char*, const char*> columns[]{
        {"convolutionReverb", "impulseResponse"},
        {"reverbDecayTimeParamMapper", "convolutionReve/decayTime/min"},
        {"reverbDecayTimeParamMapper", "convolutionReve/decayTime/skew"},
        {"reverbDecayTimeParamMapper", "convolut/decayTimeDisplay/min"},
        {"reverbDecayTimeParamMapper", "convolut/decayTimeDisplay/max"},
        {"reverbDecayTimeParamMapper", "convolut/decayTimeDisplay/skew"},
        {"delay", "feedback"},
        {"spaceToneParamMapper", "delay.lpf/cutoff/min"},
        {"spaceToneParamMapper", "delay.lpf/cutoff/max"},
        {"spaceToneParamMapper", "delay.lpf/cutoff/skew"},
        {"spaceToneParamMapper", "delay.hpf/cutoff/min"},
        {"spaceToneParamMapper", "delay.hpf/cutoff/max"},
    };
    // These values are the same in all fourteen modes and are checked again after each change, so
    // a mode that alters one of them is noticed.
    const std::tuple<const char*, const char*, const char*> common[]{
        {"convolutionReverb", "irLevelEnable[0]", "On"},
        {"convolutionReverb", "irLevelEnable[3]", "Off"},
        {"convolutionReverb", "irLevelEnable[5]", "On"},
        {"convolutionReverb", "irLevelEnable[6]", "Off"},
        {"reverbParamMapper", "reverbLevel/gain/max", "+18.00"},
        {"reverbDecayTimeParamMapper", "convolutionReve/decayTime/max", "124"},
        {"spaceToneParamMapper", "delay.hpf/cutoff/skew", "1.000"},
    };

    auto& root = space->mainGraph;
    // Backwards, so that every mode is a change (the first one is the start-up mode).
    for (int mode = 13; mode >= 0; --mode)
    {
        SCOPED_TRACE (space->modeList[mode].displayName);
        setHost ("mode", (float) mode);
        for (size_t c = 0; c < std::size (columns); ++c)
            expectPresetValue (root, columns[c].first, columns[c].second, table[(size_t) mode][c]);
        for (const auto& [node, id, text] : common)
            expectPresetValue (root, node, id, text);
        // The decay knob (80 %) lands inside the preset's range; the reverb
        // recomputes "decayTimeCalculated" from it.
        auto& decay = param (space->getSpace().nodes().convolutionReverb, "decayTime");
        // Both sides are normalised, since getValueForText turns the preset's text into the same 0
        // to 1 scale as getValue. In the first mode the decay must lie between "31" and "124", the
        // upper end shared by all modes. The comparison is strict, so a value stuck at either end
        // fails.
        EXPECT_GT (decay.getValue(), decay.getValueForText (table[(size_t) mode][1]));
        EXPECT_LT (decay.getValue(), decay.getValueForText ("124"));
    }

    // The six legacy modes choose the six fixed responses at the head of the list, in order.
    const int legacyModes[]{0, 1, 4, 5, 7, 10}; // DARK HALL, PLATE, DIGITAL, ROOM, SHORT PLATE, INFINIVERB
    // Links the mode table to the order of the responses. For i = 2 the mode is 4, DIGITAL, whose
    // row names _17_KELO_IR_v2_wav, and that is index 2 in the reverb's list.
    for (int i = 0; i < 6; ++i)
    {
        setHost ("mode", (float) legacyModes[i]);
        EXPECT_EQ (space->getSpace().nodes().convolutionReverb->getImpulseResponseParameter().getIndex(), i);
    }
}
} // namespace kelotest

namespace kelotest
{
// Checks the embedded presets against the graph, so an entry whose node or parameter was renamed
// shows up here. The exception is kept as narrow as possible: it names one processor in one
// preset.
TEST_F (SpaceGraph, EveryPresetEntryAddressesANodeAndParameter)
{
    EXPECT_EQ (space->getBackgroundPresets().size(), 16u) << "global, the on-load preset and fourteen modes";
    // The on-load preset still lists a feedback mapper that no Space graph has.
    const auto checked = lintBackgroundPresets (space->mainGraph, space->getBackgroundPresets(),
                                                [] (const juce::String& preset, const juce::String& processor)
                                                { return preset == KeloSpaceAudioProcessor::onLoadPresetName && processor == "delayFeedbackParamMapper"; });
    // A lower bound on the entries looked at. Without it, a check that found next to nothing to
    // look at would pass as well.
    EXPECT_GT (checked, 500);
}
} // namespace kelotest
