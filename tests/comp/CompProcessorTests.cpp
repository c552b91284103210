/*
 * Checks the compressor processor from the host inwards: first its parameters, mode list and
 * presets, then how a knob or mode change reaches the nodes of its graph. Most tests set a host
 * parameter through the fixture and read the result back from a node, a preset value or a stored
 * field. The expected tables are exact, including their order, so adding a mode, node, connection
 * or preset entry means updating them too. Within a test one processor serves every row, so a row
 * starts from the state the previous one left.
 */
#include "CompFixture.h"
#include "support/PresetLint.h"

#include "dsp/Compressor.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/VolumeMeter.h"
#include "plugin/ResourceTable.h"
#include "support/NotificationCounter.h"

namespace kelotest
{
namespace
{
using CompProcessor = CompFixture;

} // namespace

TEST_F (CompProcessor, SevenHostParametersAndTheirTexts)
{
    struct Row
    {
        const char* id;
        const char* name;
        // Plain units. The gains are linear although labelled dB: 3.981072 is 10^(12/20), so the
        // knob tops out at +12 dB and its default of 1.0 is 0 dB.
        float minimum, maximum, defaultValue;
        // Null leaves the text unchecked, as for the two gain rows.
        const char* defaultText;
        const char* label;
    };
    const Row rows[]{
        {"globalEnable", "Global Enable", 0.0f, 1.0f, 1.0f, "On", ""},
        {"input_gain", "Input Gain", 0.0f, 3.981072f, 1.0f, nullptr, "dB"},
        {"output_gain", "Output Gain", 0.0f, 3.981072f, 1.0f, nullptr, "dB"},
        {"mode", "Mode", 0.0f, 6.0f, 0.0f, "OPTO + FET", ""},
        {"dyn_gate", "Gate", 0.0f, 1.0f, 0.0f, "0", "%"},
        {"dyn_comp", "Comp", 0.0f, 1.0f, 0.0f, "0", "%"},
        {"dyn_comp_color", "Comp color", 0.5f, 2.0f, 1.0f, "100", "%"},
    };

    // The bypass parameter is left out, so that the remaining parameters line up with the rows by
    // position.
    juce::Array<juce::RangedAudioParameter*> hostParameters;
    for (auto* p : comp->getParameters())
        if (p != comp->getBypassParameter())
            hostParameters.add (dynamic_cast<juce::RangedAudioParameter*> (p));
    // Fatal on a mismatch, since the loop below uses one index for both arrays.
    ASSERT_EQ (hostParameters.size(), (int) std::size (rows));
    for (int i = 0; i < (int) std::size (rows); ++i)
    {
        const auto& row = rows[i];
        auto* p = hostParameters[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (64), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_NEAR (p->getNormalisableRange().start, row.minimum, 1.0e-6f);
        EXPECT_NEAR (p->getNormalisableRange().end, row.maximum, 1.0e-5f);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1.0e-6f);
        if (row.defaultText != nullptr)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        }
        EXPECT_EQ (p->getLabel(), row.label);
    }

    // Percent texts stand for a hundredth of their number in both directions: "150" parses to 1.5,
    // and 2.0 is shown as "200".
    auto& color = host ("dyn_comp_color");
    EXPECT_NEAR (color.convertFrom0to1 (color.getValueForText ("150")), 1.5f, 1.0e-6f);
    EXPECT_EQ (color.getText (color.convertTo0to1 (2.0f), 8), "200");
    EXPECT_EQ (color.getText (color.convertTo0to1 (0.5f), 8), "50");
    auto& gate = host ("dyn_gate");
    EXPECT_EQ (gate.getText (gate.convertTo0to1 (0.42f), 8), "42");
}

TEST_F (CompProcessor, SevenModesFindTheirPresetsByFileName)
{
    struct Mode
    {
        const char* displayName;
        const char* presetName;
        // Neither index is the position in the list: SMOOTH comes second but has icon 4. The
        // legacy index counts up through five of the modes and is -1 for MOBIUS and FET.
        int iconIndex, legacyIndex;
    };
    const Mode modes[]{{"OPTO + FET", "Opto-fet", 0, 0}, {"SMOOTH", "Smooth", 4, 1}, {"VCA + FET", "Vca-fet", 1, 2}, {"MOBIUS", "KeloComp_Dyn_Mobius", 5, -1}, {"VOX BUS", "Voxbus", 3, 3}, {"TUBE + FET", "Tube-fet", 2, 4}, {"FET", "KeloComp_Dyn_FET", 6, -1}};
    // The list order matters beyond display: the position of a mode is also the plain value of the
    // "mode" parameter, whose range of 0 to 6 covers these seven.
    ASSERT_EQ (comp->modeList.size(), (int) std::size (modes));
    const auto& presets = comp->getBackgroundPresets();
    for (int i = 0; i < (int) std::size (modes); ++i)
    {
        const auto& mode = comp->modeList.getReference (i);
        SCOPED_TRACE (modes[i].displayName);
        EXPECT_EQ (mode.displayName, modes[i].displayName);
        EXPECT_EQ (mode.presetName, modes[i].presetName);
        EXPECT_EQ (mode.iconIndex, modes[i].iconIndex);
        EXPECT_EQ (mode.legacyIndex, modes[i].legacyIndex);
        EXPECT_NE (presets.find (modes[i].presetName), presets.end());
    }

    // Presets go by file name, resources by identifier.
    EXPECT_EQ (presets.find ("Optofet"), presets.end());
    // Starts at -1 so that both lookups must write it: a hit gives the byte count, a miss gives 0.
    int size = -1;
    EXPECT_NE (BinaryData::getNamedResource ("Optofet_xml", size), nullptr);
    EXPECT_GT (size, 0);
    EXPECT_EQ (BinaryData::getNamedResource ("Opto-fet.xml", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (presets.size(), 9u) << "global, the on-load preset and seven modes";
}

TEST_F (CompProcessor, TheCompKnobBelowOnePercentBypassesTheCompressorPair)
{
    // This one parameter bypasses the graph that holds both compressors, so they switch together.
    auto* bypass = comp->getDynamics().nodes().compressorGraph->getBypassParameter();
    EXPECT_TRUE (isOn (bypass)) << "at start-up, Comp at 0";

    struct Step
    {
        float comp;
        // The first is the bypass state after the step; the second tells whether the step notified
        // the bypass parameter at all.
        bool bypassed, written;
    };
    // Only crossing 0.01 writes, and 0.01 itself counts as on. From the bypassed start, 0.01
    // switches the pair in, 0.01 again and 0.5 write nothing, 0.005 switches it out, 0.009 and 0.0
    // write nothing, and 1.0 switches it back in.
    const Step steps[]{{0.01f, false, true}, {0.01f, false, false}, {0.5f, false, false}, {0.005f, true, true}, {0.009f, true, false}, {0.0f, true, false}, {1.0f, false, true}};
    for (const auto& step : steps)
    {
        // A new counter for each step, attached before the knob moves, so it sees that step's
        // notifications alone.
        NotificationCounter counter (*bypass);
        setHost ("dyn_comp", step.comp);
        EXPECT_EQ (isOn (bypass), step.bypassed) << step.comp;
        EXPECT_EQ (counter.count > 0, step.written) << step.comp;
    }

    // A repeated notification of an unchanged value writes nothing.
    NotificationCounter counter (*bypass);
    // The knob still stands at 1.0. Acting on the -1.0f passed here would switch the bypass on and
    // be counted, so the handler has to go by the parameter's real value.
    comp->parameterValueChanged (host ("dyn_comp").getParameterIndex(), -1.0f);
    EXPECT_EQ (counter.count, 0);
}

TEST_F (CompProcessor, LookaheadIsStoredAndTheHostIsToldZero)
{
    struct Case
    {
        const char* mode;
        double sampleRate; // 0: not prepared yet
        // In samples. Both lookahead modes add up to 4 ms, which gives 192 at 48 kHz, 384 at 96
        // kHz and 176 at 44.1 kHz, where 176.4 loses its fraction. Without a sample rate the
        // result is 0.
        int expected;
    };
    // SMOOTH: 3.00 + 1.00 ms; MOBIUS: 1.50 + 2.50 ms; the others none.
    const Case cases[]{{"SMOOTH", 0.0, 0}, {"SMOOTH", 48000.0, 192}, {"SMOOTH", 44100.0, 176}, {"MOBIUS", 96000.0, 384}, {"MOBIUS", 48000.0, 192}, {"OPTO + FET", 48000.0, 0}, {"FET", 96000.0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " at " + juce::String (c.sampleRate));
        if (c.sampleRate > 0.0)
        {
            // Rate and block size are set before preparing, in the order a host does it. The mode
            // from the previous row is still selected at this point.
            comp->setPlayConfigDetails (2, 2, c.sampleRate, 512);
            comp->prepareToPlay (c.sampleRate, 512);
        }
        selectMode (c.mode);
        EXPECT_EQ (comp->extraLatencySamples, c.expected) << "after the mode change";
        if (c.sampleRate > 0.0)
        {
            // Preparing again must arrive at the same number, not add the lookahead a second time.
            comp->prepareToPlay (c.sampleRate, 512);
            EXPECT_EQ (comp->extraLatencySamples, c.expected) << "after a prepare";
        }
        // Gives a latency update posted to the message thread time to arrive before the reported
        // value is read.
        pumpMessages (20);
        EXPECT_EQ (comp->getLatencySamples(), 0);
    }
}

TEST_F (CompProcessor, NodeTreeTagsAndMapperTargets)
{
    const auto d = comp->getDynamics().nodes();
    // Child names are compared in order, so moving a node within its graph fails here even if the
    // connections stay the same.
    EXPECT_EQ (childNames (comp->mainGraph).joinIntoString (","), "inputGain,inputMeter,outputGain,outputMeter,dynamicsGraph");
    EXPECT_EQ (childNames (nodeNamed (comp->mainGraph, "dynamicsGraph")).joinIntoString (","),
               "gateMeter,gateExpander,gateParamMapper,dynamicsHPF,dynamicsPeak,compressorGraph,dynamicsSoftClip,dynamicsTrim");
    EXPECT_EQ (childNames (nodeNamed (comp->mainGraph, "compressorGraph")).joinIntoString (","),
               "compALookahead,compASideEQ[0],compASideEQ[1],compressorA,compBLookahead,compBSideEQ[0],compBSideEQ[1],compressorB,"
               "compMeterMultiplier,compMeter,compParamMapper,compColorParamMapper");

    // A single serial chain: the gate comes first, and the compressor pair sits between the peak
    // filter and the soft clip.
    EXPECT_EQ (connectionsOf (*d.dynamicsGraph), stereoPairs ({{"in", 0, "gateMeter", 0},
                                                               {"gateMeter", 0, "gateExpander", 0},
                                                               {"gateExpander", 0, "dynamicsHPF", 0},
                                                               {"dynamicsHPF", 0, "dynamicsPeak", 0},
                                                               {"dynamicsPeak", 0, "compressorGraph", 0},
                                                               {"compressorGraph", 0, "dynamicsSoftClip", 0},
                                                               {"dynamicsSoftClip", 0, "dynamicsTrim", 0},
                                                               {"dynamicsTrim", 0, "out", 0}}));
    // Each compressor takes its audio at input 0 through a lookahead node and its side chain at
    // input 2 through two EQ nodes in series. The side chain branches off before the lookahead, so
    // the detector hears a peak before the delayed audio brings it. Compressor B takes both from
    // A's output, and output 2 of each compressor goes to the meter multiplier.
    EXPECT_EQ (connectionsOf (*d.compressorGraph), stereoPairs ({{"in", 0, "compALookahead", 0},
                                                                 {"in", 0, "compASideEQ[0]", 0},
                                                                 {"compALookahead", 0, "compressorA", 0},
                                                                 {"compASideEQ[0]", 0, "compASideEQ[1]", 0},
                                                                 {"compASideEQ[1]", 0, "compressorA", 2},
                                                                 {"compressorA", 0, "compBLookahead", 0},
                                                                 {"compressorA", 0, "compBSideEQ[0]", 0},
                                                                 {"compBLookahead", 0, "compressorB", 0},
                                                                 {"compBSideEQ[0]", 0, "compBSideEQ[1]", 0},
                                                                 {"compBSideEQ[1]", 0, "compressorB", 2},
                                                                 {"compressorB", 0, "out", 0},
                                                                 {"compressorA", 2, "compMeterMultiplier", 0},
                                                                 {"compressorB", 2, "compMeterMultiplier", 2},
                                                                 {"compMeterMultiplier", 0, "compMeter", 0}}));

    EXPECT_EQ (comp->mainGraph.getTag(), "Global");
    // Visits direct children only; the nodes inside compressorGraph are checked by the next loop.
    for (auto* node : comp->mainGraph.getChildren())
        EXPECT_EQ (node->getTag(), node == d.dynamicsGraph ? "Dyn" : "Global") << node->getName();
    for (auto* node : nodeNamed (comp->mainGraph, "compressorGraph").getChildren())
        EXPECT_EQ (node->getTag(), "Dyn") << node->getName();

    // Targets read as node/parameter/number. One gate knob moves three parameters of the expander,
    // and one comp knob moves the same three on both compressors.
    EXPECT_EQ (targetsOf (d.gateParamMapper), "gateExpander/threshold/0,gateExpander/ratio/0,gateExpander/mix/0");
    EXPECT_EQ (targetsOf (d.compParamMapper), "compressorA/threshold/0,compressorA/gain/0,compressorA/mix/0,"
                                              "compressorB/threshold/0,compressorB/gain/0,compressorB/mix/0");
    EXPECT_EQ (targetsOf (d.compColorParamMapper), "compASideEQ[0]/gain/0,compASideEQ[1]/gain/0,compBSideEQ[0]/gain/0,compBSideEQ[1]/gain/0");

    using C = zufx::Compressor;
    // The flags are compared whole, so an extra flag fails as much as a missing one. The expander
    // has neither the side-chain input nor the gain-reduction output that the compressors have.
    EXPECT_EQ (d.gateExpander->getFlags(), C::flagMix | C::flagExpander);
    for (auto* c : d.compressor)
        EXPECT_EQ (c->getFlags(), C::flagSidechain | C::flagGainReductionOutput | C::flagMix);
    // Pairs of decibels and scale position: from 3 dB up, every doubling moves the meter another
    // 0.2, so 6 dB sits at 0.4 and 12 dB at 0.6.
    const zufx::VolumeMeter::ScaleTable scale{{0.0f, 0.0f}, {3.0f, 0.2f}, {6.0f, 0.4f}, {12.0f, 0.6f}, {24.0f, 0.8f}, {48.0f, 1.0f}};
    EXPECT_EQ (d.compMeter->getScaleTable(), scale);
    EXPECT_EQ (d.compMeter->getKind(), zufx::VolumeMeter::gainReductionMeter);
    // Linear again: 15.848933 is 10^(24/20), or +24 dB, and the 1.0 below is unity gain.
    EXPECT_NEAR (d.dynamicsTrim->getGainParameter()->getNormalisableRange().end, 15.848933f, 1.0e-4f);
    EXPECT_FLOAT_EQ (d.dynamicsTrim->getGainParameter()->get(), 1.0f);
}

TEST_F (CompProcessor, ModePresetsLoadAfterTheBuildTimeOnes)
{
    // No mode has been selected yet, so these values come from initialisation alone.
    auto& root = comp->mainGraph;
    // The mode preset's meter maximum, not the on-load preset's "+36.00".
    expectPresetValue (root, "compMeter", "max", "+30.00");
    expectPresetValue (root, "compMeter", "min", "+0.10");
    expectPresetValue (root, "gateExpander", "pf_release", "86.000");
    expectPresetValue (root, "inputMeter", "show6dB", "On");

    // The gate's threshold runs from -80 dB to 0 dB over the knob.
    setHost ("dyn_gate", 0.0f);
    EXPECT_NEAR (plain (comp->getDynamics().nodes().gateExpander, "threshold"), -80.0f, 1.0e-3f);
    setHost ("dyn_gate", 1.0f);
    EXPECT_NEAR (plain (comp->getDynamics().nodes().gateExpander, "threshold"), 0.0f, 1.0e-3f);
    // Read with the knob at its upper end, where the threshold has moved by 80 dB and the ratio
    // stands at 2.
    EXPECT_NEAR (plain (comp->getDynamics().nodes().gateExpander, "ratio"), 2.0f, 1.0e-3f);

    // Side-chain band gains follow the colour knob only, in every mode: at the
    // knob's ends they sit at the ends of the mode's ranges, whatever the preset
    // itself wrote (MOBIUS writes none, the others "0.00" first).
    struct Ends
    {
        const char* mode;
        const char* node;
        // Minimum and maximum refer to the knob (0.5 and 2.0), not to the gain, which may fall as
        // the knob rises: VCA + FET goes from +16.19 down to -12.74.
        const char* atMinimum;
        const char* atMaximum;
    };
    const Ends ends[]{{"MOBIUS", "compASideEQ[0]", "-7.73", "+19.99"}, {"MOBIUS", "compASideEQ[1]", "-1.81", "-24.00"}, {"MOBIUS", "compBSideEQ[1]", "-10.00", "+10.00"}, {"OPTO + FET", "compASideEQ[0]", "-12.00", "+24.00"}, {"VCA + FET", "compBSideEQ[1]", "+16.19", "-12.74"}, {"TUBE + FET", "compASideEQ[0]", "-24.00", "+6.00"}};
    for (const auto& e : ends)
    {
        SCOPED_TRACE (juce::String (e.mode) + " " + e.node);
        // The knob is set before the mode, so the first check shows that loading a mode applies
        // the position the knob already has. Moving it to 0.5 afterwards checks the live path.
        setHost ("dyn_comp_color", 2.0f);
        selectMode (e.mode);
        expectPresetValue (root, e.node, "gain", e.atMaximum);
        setHost ("dyn_comp_color", 0.5f);
        expectPresetValue (root, e.node, "gain", e.atMinimum);
        // Leaves the mode, so that the next row loads its preset afresh even when it names the
        // same mode, as the three MOBIUS rows do.
        selectMode ("SMOOTH");
    }

    // A few of each mode's own values.
    struct Value
    {
        const char* mode;
        const char* node;
        const char* id;
        // Compared as the parameter's text, with its rounding and units, so a cutoff reads "4.7k".
        const char* text;
    };
    const Value values[]{{"SMOOTH", "compALookahead", "delayTime", "3.00"}, {"SMOOTH", "dynamicsHPF", "slope", "18"}, {"VCA + FET", "compressorA", "ratio", "5.000"}, {"MOBIUS", "compASideEQ[0]", "cutoff", "4.7k"}, {"TUBE + FET", "dynamicsSoftClip", "type", "Tanh"}, {"TUBE + FET", "dynamicsPeak", "gain", "-0.80"}, {"FET", "compressorB", "ratio", "1.174"}, {"FET", "dynamicsSoftClip", "type", "Off"}, {"VOX BUS", "compMeter", "hold", "12.734"}, {"OPTO + FET", "compASideEQ[1]", "bypass", "Off"}};
    for (const auto& v : values)
    {
        selectMode (v.mode);
        expectPresetValue (root, v.node, v.id, v.text);
    }
}
} // namespace kelotest

namespace kelotest
{
TEST_F (CompProcessor, EveryPresetEntryAddressesANodeAndParameter)
{
    const auto checked = lintBackgroundPresets (comp->mainGraph, comp->getBackgroundPresets(),
                                                [] (const juce::String&, const juce::String&)
                                                { return false; });
    // One term for each kind of preset, nine presets in all: 20 + 32 + 528 + 84 = 664 entries. The
    // exact total also catches entries that were dropped or never visited, which a check of each
    // entry alone would miss.
    EXPECT_EQ (checked, 20 + 32 + 6 * 88 + 84);
}
} // namespace kelotest
