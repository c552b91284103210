/*
 * Checks the dynamics module from the outside: how its graphs are wired, what the presets put into
 * the nodes, how the knobs move the mapped parameters, and what the audio does as a result. Two
 * tables hold the expected preset texts, one for values that differ by mode and one for shared
 * values, and the mode test walks both. The audio tests prepare the plug-in at a given rate first,
 * then choose the mode and knobs, and run blocks through a single graph instead of the whole
 * plug-in. They process enough blocks before measuring for filters, cross-fades and meters to
 * settle.
 */
#include "ModulePresetSupport.h"

#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Compressor.h"
#include "dsp/DelayLine.h"
#include "dsp/IIRFilter.h"
#include "dsp/Multiplier.h"
#include "dsp/ParamMapper.h"
#include "dsp/VolumeMeter.h"

#include <cmath>

namespace kelotest::dynamicsmodule
{
namespace
{
using DynamicsModule = ProFixture;

// The order of the names is the index order: dyn_mode takes these indexes and the columns of the
// mode table use them too, so a mode added or moved here has to be moved in every row.
constexpr int numDynamicsModes = 7; // OPTO + FET, SMOOTH, VCA + FET, MOBIUS, VOX BUS, TUBE + FET, FET
using DynRow = ModeRow<numDynamicsModes>;

// The mode presets' entries that differ by mode. The side-chain filters' gains are
// left out: compColorParamMapper sets them after every load (checked below).
const std::vector<DynRow> dynamicsModeTable{
    {"dynamicsHPF", "bypass", {"On", "Off", "Off", "Off", "On", "On", "Off"}},
    {"dynamicsHPF", "cutoff", {"99", "79", "99", "79", "99", "99", "99"}},
    {"dynamicsHPF", "slope", {"12", "18", "12", "18", "12", "12", "12"}},
    {"dynamicsPeak", "bypass", {"On", "On", "Off", "On", "On", "Off", "Off"}},
    {"dynamicsPeak", "cutoff", {"5.4k", "5.4k", "5.4k", "5.4k", "5.4k", "1.2k", "5.4k"}},
    {"dynamicsPeak", "q", {"0.168", "0.168", "0.168", "0.168", "0.168", "0.500", "0.168"}},
    {"dynamicsPeak", "gain", {"+0.93", "+0.93", "+0.93", "+0.93", "+0.93", "-0.80", "+0.93"}},
    {"compALookahead", "delayTime", {"0.00", "3.00", "0.00", "1.50", "0.00", "0.00", "0.00"}},
    {"compASideEQ[0]", "cutoff", {"10.6k", "10.6k", "10.0k", "4.7k", "10.6k", "10.6k", "10.0k"}},
    {"compASideEQ[0]", "q", {"1.000", "1.000", "0.800", "0.561", "1.000", "1.000", "0.800"}},
    {"compASideEQ[1]", "cutoff", {"232", "232", "312", "232", "232", "232", "312"}},
    {"compressorA", "attack", {"0.090", "0.060", "0.080", "0.003", "0.090", "15.690", "1.478"}},
    {"compressorA", "release", {"152.000", "7.479", "50.000", "8.988", "152.000", "50.000", "14.727"}},
    {"compressorA", "pf_release", {"0.470", "0.059", "0.580", "9.313", "0.470", "2.000", "0.000"}},
    {"compressorA", "ratio", {"2.324", "2.571", "5.000", "2.571", "1.511", "2.700", "2.975"}},
    {"compressorA", "knee", {"31.43", "5.29", "0.00", "41.10", "31.43", "13.41", "0.00"}},
    {"compBLookahead", "delayTime", {"0.00", "1.00", "0.00", "2.50", "0.00", "0.00", "0.00"}},
    {"compBSideEQ[0]", "cutoff", {"13.4k", "13.4k", "9.2k", "13.4k", "13.4k", "13.4k", "9.2k"}},
    {"compBSideEQ[0]", "q", {"1.000", "1.000", "2.049", "1.000", "1.000", "1.000", "2.049"}},
    {"compBSideEQ[1]", "cutoff", {"14.2k", "14.2k", "9.9k", "14.2k", "14.2k", "14.2k", "9.9k"}},
    {"compBSideEQ[1]", "q", {"1.000", "1.000", "0.870", "1.000", "1.000", "1.000", "0.870"}},
    {"compressorB", "attack", {"0.118", "0.050", "0.240", "0.002", "0.118", "0.120", "0.000"}},
    {"compressorB", "release", {"105.000", "221.379", "34.000", "20.072", "105.000", "80.000", "10.830"}},
    {"compressorB", "pf_release", {"2.021", "1.000", "2.000", "7.520", "2.021", "1.180", "0.000"}},
    {"compressorB", "ratio", {"3.195", "3.195", "5.000", "3.195", "1.784", "3.500", "1.174"}},
    {"compressorB", "knee", {"5.53", "15.30", "0.00", "0.00", "5.53", "3.00", "0.00"}},
    {"compMeter", "attack", {"25.000", "52.602", "0.000", "0.041", "4.167", "125.000", "0.000"}},
    {"compMeter", "hold", {"83.000", "51.219", "40.000", "66.882", "12.734", "12.000", "40.000"}},
    {"compMeter", "release", {"200.000", "277.363", "46.000", "353.016", "32.904", "62.000", "237.604"}},
    {"compParamMapper", "compressorA/threshold/max", {"-43.355", "-43.355", "-33.000", "-43.355", "-43.355", "-48.000", "-33.000"}},
    {"compParamMapper", "compressorA/threshold/skew", {"0.454", "0.454", "0.487", "0.454", "0.454", "0.350", "0.487"}},
    {"compParamMapper", "compressorA/gain/max", {"+24.000", "+24.000", "+28.000", "+30.000", "+12.151", "+11.000", "+14.360"}},
    {"compParamMapper", "compressorA/gain/skew", {"1.000", "1.000", "1.000", "1.000", "1.000", "1.000", "2.094"}},
    {"compParamMapper", "compressorA/mix/min", {"1.000", "1.000", "1.000", "1.000", "1.000", "0.750", "1.000"}},
    {"compParamMapper", "compressorB/threshold/max", {"-22.000", "-22.000", "-27.000", "-22.000", "-22.000", "-40.000", "-27.000"}},
    {"compParamMapper", "compressorB/threshold/skew", {"0.532", "0.532", "0.561", "0.532", "0.532", "0.883", "0.561"}},
    {"compParamMapper", "compressorB/gain/min", {"0.000", "0.000", "0.000", "0.000", "0.000", "-2.000", "0.000"}},
    {"compParamMapper", "compressorB/gain/max", {"+17.400", "+17.400", "+16.000", "+13.266", "+19.000", "+27.000", "+5.786"}},
    {"compParamMapper", "compressorB/gain/skew", {"1.000", "1.000", "0.975", "1.000", "1.000", "0.986", "0.975"}},
    {"compParamMapper", "compressorB/mix/min", {"1.000", "1.000", "0.297", "1.000", "1.000", "1.000", "0.297"}},
    {"compColorParamMapper", "skew", {"1.585", "1.585", "0.683", "1.585", "1.585", "1.585", "0.683"}},
    {"compColorParamMapper", "compASideEQ[0]/gain/min", {"-12.00", "-24.00", "-6.00", "-7.73", "-18.00", "-24.00", "-6.00"}},
    {"compColorParamMapper", "compASideEQ[0]/gain/max", {"+24.00", "+24.00", "+18.00", "+19.99", "+18.00", "+6.00", "+18.00"}},
    {"compColorParamMapper", "compASideEQ[0]/gain/skew", {"0.631", "1.000", "1.160", "1.000", "1.000", "3.101", "1.160"}},
    {"compColorParamMapper", "compASideEQ[1]/gain/min", {"+6.00", "+6.00", "+8.00", "-1.81", "+12.00", "+6.00", "+8.00"}},
    {"compColorParamMapper", "compASideEQ[1]/gain/max", {"-24.00", "-24.00", "-16.00", "-24.00", "-12.00", "-24.00", "-16.00"}},
    {"compColorParamMapper", "compASideEQ[1]/gain/skew", {"3.112", "3.102", "0.551", "3.102", "1.000", "3.110", "0.551"}},
    {"compColorParamMapper", "compBSideEQ[0]/gain/skew", {"1.000", "1.000", "2.321", "1.000", "1.000", "1.000", "2.321"}},
    {"compColorParamMapper", "compBSideEQ[1]/gain/min", {"-10.00", "-10.00", "+16.19", "-10.00", "-10.00", "-10.00", "+16.19"}},
    {"compColorParamMapper", "compBSideEQ[1]/gain/max", {"+10.00", "+10.00", "-12.74", "+10.00", "+10.00", "+10.00", "-12.74"}},
    {"compColorParamMapper", "compBSideEQ[1]/gain/skew", {"1.000", "1.000", "0.273", "1.000", "1.000", "1.000", "0.273"}},
    {"dynamicsSoftClip", "type", {"Off", "Off", "Off", "Off", "Off", "Tanh", "Off"}},
    {"dynamicsSoftClip", "pregain", {"0.00", "0.00", "0.00", "0.00", "0.00", "+5.76", "0.00"}},
    {"dynamicsSoftClip", "shape", {"1.00", "1.00", "1.00", "1.0000000", "1.00", "0.38", "1.0000000"}},
    {"dynamicsSoftClip", "postgain", {"0.00", "0.00", "0.00", "0.00", "0.00", "-2.08", "0.00"}},
};

// The same value in all seven mode presets.
const std::vector<std::tuple<const char*, const char*, const char*>> dynamicsCommonValues{
    {"compASideEQ[0]", "bypass", "Off"},
    {"compASideEQ[1]", "bypass", "Off"},
    {"compBSideEQ[0]", "bypass", "Off"},
    {"compBSideEQ[1]", "bypass", "Off"},
    {"compASideEQ[0]", "type", "Peak"},
    {"compASideEQ[1]", "type", "Peak"},
    {"compBSideEQ[0]", "type", "Peak"},
    {"compBSideEQ[1]", "type", "Peak"},
    {"compASideEQ[0]", "slope", "12"},
    {"compBSideEQ[1]", "slope", "12"},
    {"compASideEQ[1]", "q", "1.000"},
    {"compMeter", "calcMode", "Peak"},
    {"compMeter", "rmsWindow", "10.00"},
    {"compMeter", "scaleMode", "Decibel"},
    {"compMeter", "min", "+0.10"},
    {"compMeter", "max", "+30.00"},
    {"compMeter", "skew", "0.600"},
    {"compParamMapper", "skew", "0.831"},
    {"compParamMapper", "compressorA/threshold/min", "0.000"},
    {"compParamMapper", "compressorA/gain/min", "0.000"},
    {"compParamMapper", "compressorA/mix/max", "1.000"},
    {"compParamMapper", "compressorA/mix/skew", "1.000"},
    {"compParamMapper", "compressorB/threshold/min", "0.000"},
    {"compParamMapper", "compressorB/mix/max", "1.000"},
    {"compParamMapper", "compressorB/mix/skew", "1.000"},
    {"compColorParamMapper", "compBSideEQ[0]/gain/min", "-24.00"},
    {"compColorParamMapper", "compBSideEQ[0]/gain/max", "+24.00"},
};

/** The text of a mapper's range entry for a target parameter, in this mode. */
juce::String mapperText (size_t mode, const char* mapper, const juce::String& targetId)
{
    // The mode table is searched first, then the shared one, since a range can be split between
    // them: compressorA/gain/max differs by mode while compressorA/gain/min is 0.000 for all.
    for (const auto& row : dynamicsModeTable)
        if (juce::String (row.node) == mapper && targetId == row.id)
            return row.values[mode];
    for (const auto& [node, id, text] : dynamicsCommonValues)
        if (juce::String (node) == mapper && targetId == id)
            return text;
    // An empty text means that neither table has an entry, and the caller then leaves that end
    // unchecked.
    return {};
}

/** Largest absolute sample of channel 0 and where it is. */
std::pair<float, int> largestSample (const juce::AudioBuffer<float>& buffer)
{
    // The comparison is strict, so the first of several equal peaks wins and a silent buffer gives
    // level 0 at index -1, which cannot be mistaken for a real position.
    std::pair<float, int> result{0.0f, -1};
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > result.first)
            result = {std::abs (buffer.getSample (0, i)), i};
    return result;
}
} // namespace

TEST_F (DynamicsModule, BuildsItsNodesAndWiresTheChainAndTheCompressorGraph)
{
    // Stops the test early, because the graphs are dereferenced in the checks that follow.
    ASSERT_NE (pro->getDynamics().nodes().dynamicsGraph, nullptr);
    ASSERT_NE (pro->getDynamics().nodes().compressorGraph, nullptr);

    EXPECT_EQ (childNames (nodeNamed (pro->mainGraph, "dynamicsGraph")).joinIntoString (","),
               "gateMeter,gateExpander,gateParamMapper,dynamicsHPF,dynamicsPeak,compressorGraph,dynamicsSoftClip,dynamicsTrim");
    EXPECT_EQ (childNames (nodeNamed (pro->mainGraph, "compressorGraph")).joinIntoString (","),
               "compALookahead,compASideEQ[0],compASideEQ[1],compressorA,compBLookahead,compBSideEQ[0],compBSideEQ[1],compressorB,"
               "compMeterMultiplier,compMeter,compParamMapper,compColorParamMapper");

    // The main chain is serial: the gate works before the filters and the compressors, and the
    // soft clipper and trim come last. gateParamMapper is a child of the graph but has no audio
    // connection.
    EXPECT_EQ (connectionsOf (*pro->getDynamics().nodes().dynamicsGraph),
               stereoPairs ({{"in", 0, "gateMeter", 0},
                             {"gateMeter", 0, "gateExpander", 0},
                             {"gateExpander", 0, "dynamicsHPF", 0},
                             {"dynamicsHPF", 0, "dynamicsPeak", 0},
                             {"dynamicsPeak", 0, "compressorGraph", 0},
                             {"compressorGraph", 0, "dynamicsSoftClip", 0},
                             {"dynamicsSoftClip", 0, "dynamicsTrim", 0},
                             {"dynamicsTrim", 0, "out", 0}}));
    // Compressor inputs from channel 2 take the side-chain signal. It runs through two equalisers
    // but not through the look-ahead delay, so the detector hears a peak before the delayed main
    // signal brings it. B is fed by the output of A, for its audio and for its side-chain alike.
    // Outputs from channel 2 carry the gain reduction, which meets in the multiplier and goes to
    // the meter, not to the graph's output.
    EXPECT_EQ (connectionsOf (*pro->getDynamics().nodes().compressorGraph),
               stereoPairs ({{"in", 0, "compALookahead", 0},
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

    using C = zufx::Compressor;
    // The expander has no side-chain flag, in line with the wiring above, where it gets the main
    // signal and nothing else. The flags are compared as a whole, so an extra one fails as well as
    // a missing one.
    EXPECT_EQ (pro->getDynamics().nodes().gateExpander->getFlags(), C::flagMix | C::flagExpander);
    for (auto* c : pro->getDynamics().nodes().compressor)
        EXPECT_EQ (c->getFlags(), C::flagSidechain | C::flagGainReductionOutput | C::flagMix);

    EXPECT_EQ (pro->getDynamics().nodes().dynamicsHPF->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    EXPECT_EQ (pro->getDynamics().nodes().dynamicsPeak->getSelectedType(), zufx::IIRFilter::peak);
    // The filter type is fixed at construction here, so there is no parameter through which a
    // preset could change it. The side-chain equalisers do have one, with seven choices.
    EXPECT_EQ (pro->getDynamics().nodes().dynamicsHPF->findParameter ("type"), nullptr);
    EXPECT_EQ (pro->getDynamics().nodes().dynamicsHPF->findParameter ("display"), nullptr);
    for (auto* eq : pro->getDynamics().nodes().compSidechainEQ)
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (eq->findParameter ("type"))->choices.size(), 7);

    for (auto* lookahead : pro->getDynamics().nodes().compLookahead)
    {
        const auto& range = lookahead->getDelayTimeParameter()->getNormalisableRange();
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.end, 100.0f);
        EXPECT_EQ (lookahead->getDelayTimeParameter()->getLabel(), "ms");
        // A change of delay time fades over 10 ms, so audio taken straight after a mode change
        // still mixes the old delay with the new.
        EXPECT_FLOAT_EQ (lookahead->getCrossfadeTimeParameter()->get(), 10.0f);
    }

    // The inputs are linear gain factors, so their product is the total reduction of two
    // compressors in series.
    EXPECT_EQ (pro->getDynamics().nodes().compMeterMultiplier->getOutputTypeParameter()->getCurrentValueAsText(), "A * B");
    EXPECT_EQ (pro->getDynamics().nodes().gateMeter->getKind(), zufx::VolumeMeter::levelMeter);
    EXPECT_TRUE (pro->getDynamics().nodes().gateMeter->getScaleTable().empty());
    EXPECT_EQ (pro->getDynamics().nodes().compMeter->getKind(), zufx::VolumeMeter::gainReductionMeter);
    // From 3 to 48 the reduction doubles at each step while the second value climbs by 0.2, which
    // gives small reductions more room than a linear scale would.
    const zufx::VolumeMeter::ScaleTable scale{{0.0f, 0.0f}, {3.0f, 0.2f}, {6.0f, 0.4f}, {12.0f, 0.6f}, {24.0f, 0.8f}, {48.0f, 1.0f}};
    EXPECT_EQ (pro->getDynamics().nodes().compMeter->getScaleTable(), scale);

    // Mapper targets, in order.
    EXPECT_EQ (targetsOf (pro->getDynamics().nodes().gateParamMapper), "gateExpander/threshold/0,gateExpander/ratio/0,gateExpander/mix/0");
    EXPECT_EQ (targetsOf (pro->getDynamics().nodes().compParamMapper),
               "compressorA/threshold/0,compressorA/gain/0,compressorA/mix/0,compressorB/threshold/0,compressorB/gain/0,compressorB/mix/0");
    EXPECT_EQ (targetsOf (pro->getDynamics().nodes().compColorParamMapper),
               "compASideEQ[0]/gain/0,compASideEQ[1]/gain/0,compBSideEQ[0]/gain/0,compBSideEQ[1]/gain/0");
}

TEST_F (DynamicsModule, OnLoadPresetSetsTheGateAndTheMeters)
{
    // None of the gate's nodes appears in the mode tables, so what the on-load preset writes to
    // them has to survive the mode preset that is loaded as well.
    auto& dyn = nodeNamed<zufx::Graph> (pro->mainGraph, "dynamicsGraph");
    for (const auto& [node, id, text] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"gateMeter", "calcMode", "Peak"},
             {"gateMeter", "rmsWindow", "10.00"},
             {"gateMeter", "scaleMode", "Decibel"},
             {"gateMeter", "min", "-80.00"},
             {"gateMeter", "max", "0.00"},
             {"gateMeter", "skew", "0.800"},
             {"gateMeter", "attack", "0.010"},
             {"gateMeter", "hold", "100.000"},
             {"gateMeter", "release", "100.000"},
             {"gateExpander", "attack", "0.010"},
             {"gateExpander", "release", "0.010"},
             {"gateExpander", "pf_release", "86.000"},
             {"gateExpander", "knee", "0.00"},
             {"gateParamMapper", "skew", "1.000"},
             {"gateParamMapper", "gateExpander/threshold/min", "-80.000"},
             {"gateParamMapper", "gateExpander/threshold/max", "0.000"},
             {"gateParamMapper", "gateExpander/threshold/skew", "0.800"},
             {"gateParamMapper", "gateExpander/ratio/min", "2.000"},
             {"gateParamMapper", "gateExpander/ratio/max", "2.000"},
             {"gateParamMapper", "gateExpander/mix/min", "1.000"},
             {"gateParamMapper", "gateExpander/mix/max", "1.000"},
         })
        expectPresetValue (dyn, node, id, text);

    // The mode presets give the compression meter its own ballistics; the on-load
    // preset's range maximum is replaced by theirs (+30 dB).
    expectPresetValue (dyn, "compMeter", "max", "+30.00");

    // The gate knob runs the expander threshold from -80 dB to 0 dB at ratio 2, fully wet.
    setHost ("dyn_gate", 0.0f);
    expectPresetValue (dyn, "gateExpander", "threshold", "-80.000");
    setHost ("dyn_gate", 1.0f);
    expectPresetValue (dyn, "gateExpander", "threshold", "0.000");
    // Ratio and mix have equal range ends, 2.000 and 1.000, so they hold these values wherever the
    // knob stands; the threshold is what the knob really moves.
    expectPresetValue (dyn, "gateExpander", "ratio", "2.000");
    expectPresetValue (dyn, "gateExpander", "mix", "1.000");
}

TEST_F (DynamicsModule, EveryModeLoadsItsPresetAndTheKnobsSpanItsRanges)
{
    auto& dyn = nodeNamed<zufx::Graph> (pro->mainGraph, "dynamicsGraph");
    for (const auto mode : {1, 2, 3, 4, 5, 6, 0}) // every step is a change
    {
        SCOPED_TRACE (pro->modeLists[0][mode].displayName);
        // The end checks below leave both knobs at their maximum. Putting them back first lets
        // every mode load under the same knob settings.
        setHost ("dyn_comp", 0.5f);
        setHost ("dyn_comp_color", 1.0f);
        setHost ("dyn_mode", (float) mode);

        // Preset values are read before the knobs move. A null column would mean "not stated for
        // this mode" and is skipped.
        for (const auto& row : dynamicsModeTable)
            if (row.values[(size_t) mode] != nullptr)
                expectPresetValue (dyn, row.node, row.id, row.values[(size_t) mode]);
        for (const auto& [node, id, text] : dynamicsCommonValues)
            expectPresetValue (dyn, node, id, text);

        // Knob ends give the ends of each target's range (a min above max reverses the knob).
        for (const auto& [knob, mapper, knobMinimum, knobMaximum] :
             std::vector<std::tuple<const char*, const char*, float, float>>{{"dyn_comp", "compParamMapper", 0.0f, 1.0f},
                                                                             {"dyn_comp_color", "compColorParamMapper", 0.5f, 2.0f}})
        {
            auto* mapperNode = dynamic_cast<zufx::ParamMapper*> (findNode (dyn, mapper));
            ASSERT_NE (mapperNode, nullptr);
            // Range ends are independent of the skew, so the table texts can be compared directly
            // without repeating the mapper's curve.
            for (const auto& [knobValue, end] : {std::pair{knobMinimum, "min"}, std::pair{knobMaximum, "max"}})
            {
                setHost (knob, knobValue);
                for (const auto& target : mapperNode->getTargets())
                {
                    // Builds the key used by the tables. In mode 3, for example, dyn_comp at 1
                    // gives "compressorA/gain/max", whose text is "+30.000", and the gain of
                    // compressorA must then read +30.
                    const auto targetId = target.processor->getName() + "/" + target.parameter->getParameterID() + "/" + end;
                    const auto text = mapperText ((size_t) mode, mapper, targetId);
                    if (text.isNotEmpty())
                        expectPresetValue (dyn, target.processor->getName(), target.parameter->getParameterID(), text);
                }
            }
        }

        // Every mode switches the side-chain equalisers in.
        for (auto* eq : pro->getDynamics().nodes().compSidechainEQ)
            EXPECT_FALSE (isOn (eq, "bypass")) << eq->getName();
    }
}

TEST_F (DynamicsModule, LoadingAModeAgainLeavesIdenticalNodeState)
{
    // Knob positions away from the range ends, so that the snapshots also cover values that depend
    // on the skew of the mappers.
    setHost ("dyn_comp", 0.4f);
    setHost ("dyn_comp_color", 1.3f);
    setHost ("dyn_gate", 0.2f);
    for (int mode = 0; mode < numDynamicsModes; ++mode)
    {
        SCOPED_TRACE (mode);
        setHost ("dyn_mode", (float) mode);
        const auto first = snapshot (nodeNamed (pro->mainGraph, "dynamicsGraph"));
        // Reloads the preset with no change of mode, so anything that adds to the old value
        // instead of replacing it shows up as a difference.
        pro->updateDynamicsMode();
        EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "dynamicsGraph")), first);

        // ... whatever mode came between.
        setHost ("dyn_mode", (float) ((mode + 3) % numDynamicsModes));
        // An offset of 3 out of 7 cannot land on the same mode. Going from 2 to 5 and back, for
        // example, sets the soft clipper to Tanh and must return it to Off: a preset has to write
        // every value that another mode changes, or the state would depend on the path taken.
        setHost ("dyn_mode", (float) mode);
        EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "dynamicsGraph")), first);
    }
}

TEST_F (DynamicsModule, LookaheadLatencyIsStoredWhileTheHostIsToldZero)
{
    struct Case
    {
        int mode;
        double rate;
        int latency, delayA, delayB;
    };
    // The latency is the sum of the two delays, as the compressors are in series: mode 1 has 3 ms
    // and 1 ms, at 48 kHz 144 + 48 = 192 samples. At 44.1 kHz the parts are 132.3 and 44.1,
    // rounded to 132 and 44, and their sum agrees with the rounded total of 176.
    const std::vector<Case> cases{
        {0, 48000.0, 0, 0, 0}, {1, 48000.0, 192, 144, 48}, {2, 48000.0, 0, 0, 0}, {3, 48000.0, 192, 72, 120}, {4, 48000.0, 0, 0, 0}, {5, 48000.0, 0, 0, 0}, {6, 48000.0, 0, 0, 0}, {1, 44100.0, 176, 132, 44}, // 4 ms = 176.4 samples
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " at " + juce::String (c.rate));
        pro->setPlayConfigDetails (2, 2, c.rate, 512);
        pro->prepareToPlay (c.rate, 512);
        // The mode follows the new rate, so the delays are computed from the rate of this case and
        // not from that of the previous one.
        setHost ("dyn_mode", (float) c.mode);
        EXPECT_EQ (pro->extraLatencySamples, c.latency);
        EXPECT_EQ (nodeNamed<zufx::DelayLine> (pro->mainGraph, "compALookahead").getDelayInSamples(), c.delayA);
        EXPECT_EQ (nodeNamed<zufx::DelayLine> (pro->mainGraph, "compBLookahead").getDelayInSamples(), c.delayB);

        // prepareToPlay recomputes the same value.
        pro->prepareToPlay (c.rate, 512);
        // Preparing twice must replace the stored latency; if it were added up, this check would
        // read double.
        EXPECT_EQ (pro->extraLatencySamples, c.latency);
        // A latency report may be waiting on the message thread, so it gets a chance to arrive
        // before the host's value is read.
        pumpMessages (5);
        EXPECT_EQ (pro->getLatencySamples(), 0);
    }
}

TEST_F (DynamicsModule, CompressorsRunOnTheDelayedSignalByTheStoredLatency)
{
    auto& compressorGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "compressorGraph");
    constexpr double rate = 48000.0;
    pro->setPlayConfigDetails (2, 2, rate, 512);
    pro->prepareToPlay (rate, 512);
    // 0.01 is also the lowest setting at which the compressor is not bypassed; below it the signal
    // would skip the delays that are being measured.
    setHost ("dyn_comp", 0.01f); // running, threshold near 0 dB: a quiet click is not reduced

    for (const auto mode : {1, 3, 0})
    {
        SCOPED_TRACE (mode);
        setHost ("dyn_mode", (float) mode);
        juce::AudioBuffer<float> buffer (2, 512);
        // Eight blocks are 4096 samples, about 85 ms, against a cross-fade of 10 ms. The blocks
        // are silent, so nothing but the click can appear in the measured block.
        for (int i = 0; i < 8; ++i) // let the look-ahead cross-fade settle
        {
            buffer.clear();
            processNode (compressorGraph, buffer);
        }

        buffer.clear();
        // With 192 samples of delay the click leaves at index 202, inside the same block of 512. A
        // longer look-ahead would need a longer buffer.
        buffer.setSample (0, 10, 0.05f);
        buffer.setSample (1, 10, 0.05f);
        processNode (compressorGraph, buffer);
        const auto [level, index] = largestSample (buffer);
        // Ties the stored number to what the audio really does: 192 samples in modes 1 and 3, and
        // none in mode 0. If no click came out, the index would be -1 and the check would fail.
        EXPECT_EQ (index - 10, pro->extraLatencySamples);
        // Allows a loss of just under 2 dB, enough to show that the peak found is the click itself
        // and not a remnant of it.
        EXPECT_GT (level, 0.04f);
    }
}

TEST_F (DynamicsModule, GateKnobExpandsQuietSignalsByTheRatio)
{
    auto& dynamicsGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "dynamicsGraph");
    constexpr double rate = 48000.0;
    pro->setPlayConfigDetails (2, 2, rate, 480);
    pro->prepareToPlay (rate, 480);
    setHost ("dyn_mode", 2.0f); // VCA + FET: high-pass filter only
    // Takes the compressors out, so that the level difference between the two measurements comes
    // from the gate.
    setHost ("dyn_comp", 0.0f);

    // Plays half a second of a steady sine and returns the level of the last block, when attack
    // and release have run their course. A block of 480 samples holds ten full periods of 1 kHz,
    // so its RMS does not depend on where the period starts, and the offset block * 480 keeps the
    // sine continuous across blocks.
    auto outputLevel = [this, &dynamicsGraph]
    {
        juce::AudioBuffer<float> buffer (2, 480);
        double level = 0.0;
        for (int block = 0; block < 50; ++block)
        {
            fillSine (buffer, rate, 1000.0, 0.1f, block * 480);
            processNode (dynamicsGraph, buffer);
            level = rmsOf (buffer, 0);
        }
        return level;
    };

    setHost ("dyn_gate", 0.0f);
    const auto open = outputLevel();
    EXPECT_NEAR (open, 0.1 / std::sqrt (2.0), 0.005) << "-20 dB is far above -80 dB: the gate stays open";

    // Threshold 0 dB, ratio 2: a peak of 0.1 is turned down by the factor (0.1 / 1)^(2 - 1).
    setHost ("dyn_gate", 1.0f);
    // The factor is 0.1, hence -20 dB. Dividing by the open level removes the constant gain of the
    // stages behind the gate from the result.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (outputLevel() / open), -20.0, 1.0);
}

TEST_F (DynamicsModule, GainReductionMeterFollowsBothCompressors)
{
    auto& compressorGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "compressorGraph");
    constexpr double rate = 48000.0;
    pro->setPlayConfigDetails (2, 2, rate, 480);
    pro->prepareToPlay (rate, 480);
    setHost ("dyn_mode", 2.0f);

    // Returns the meter reading after a steady tone. The meter and the compressors keep their
    // state between calls, so a call has to be long enough to get past what the previous one left.
    auto meterAfter = [this, &compressorGraph] (float amplitude, int numBlocks)
    {
        juce::AudioBuffer<float> buffer (2, 480);
        for (int block = 0; block < numBlocks; ++block)
        {
            fillSine (buffer, rate, 1000.0, amplitude, block * 480);
            processNode (compressorGraph, buffer);
        }
        return pro->getDynamics().nodes().compMeter->getLevel (0);
    };

    setHost ("dyn_comp", 1.0f); // thresholds -33 dB and -27 dB
    // An amplitude of 0.0005 is about -66 dB, below both thresholds. It is measured before any
    // loud signal, while the meter has no earlier reduction to fall back from.
    EXPECT_LT (meterAfter (0.0005f, 20), 0.01f) << "no reduction shows the meter's minimum";

    // The meter sees the product of both reduction factors, more than either alone.
    const auto both = meterAfter (0.5f, 100);
    EXPECT_GT (both, 0.3f);
    auto& outputType = param (pro->getDynamics().nodes().compMeterMultiplier, "outputType");
    for (const auto* alone : {"A", "B"})
    {
        // "A" and "B" pass a single compressor's reduction on to the meter. The compressors
        // themselves go on working as before, so the reading is the one thing that changes.
        outputType.setValueNotifyingHost (outputType.getValueForText (alone));
        // The reading has to fall from the combined value; one second is ample for this mode's
        // hold of 40 ms and release of 46 ms.
        const auto single = meterAfter (0.5f, 100);
        EXPECT_GT (single, 0.05f) << alone;
        // The margin of 0.05 keeps a tiny fluctuation of the meter from passing as proof that both
        // factors are counted.
        EXPECT_LT (single, both - 0.05f) << alone;
    }
}

TEST_F (DynamicsModule, ProcessingAllocatesNothing)
{
    auto& dynamicsGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "dynamicsGraph");
    constexpr double rate = 48000.0;
    pro->setPlayConfigDetails (2, 2, rate, 512);
    pro->prepareToPlay (rate, 512);
    setHost ("dyn_mode", 5.0f); // TUBE + FET: every stage in use
    // This mode is also the one whose preset gives the soft clipper a type other than Off. The
    // knob stays well above the 1 % limit, so the compressors are processed and not skipped.
    setHost ("dyn_comp", 0.7f);
    setHost ("dyn_gate", 0.3f);

    juce::AudioBuffer<float> buffer (2, 512);
    // Warm-up blocks: memory that is set up on first use, or after the changes above, is obtained
    // before counting starts.
    for (int block = 0; block < 4; ++block)
    {
        fillSine (buffer, rate, 440.0, 0.5f, block * 512);
        processNode (dynamicsGraph, buffer);
    }

    // Created after the buffer and the knob changes, whose allocations are not in question.
    // fillSine runs inside the counted stretch, so it must not allocate either.
    ScopedAllocationCounter counter;
    // Starts at block 4 to carry the sine on where the warm-up ended; a jump in phase would feed
    // the module a click.
    for (int block = 4; block < 40; ++block)
    {
        fillSine (buffer, rate, 440.0, 0.5f, block * 512);
        processNode (dynamicsGraph, buffer);
    }
    EXPECT_EQ (counter.getCount(), 0u);
}
} // namespace kelotest::dynamicsmodule
