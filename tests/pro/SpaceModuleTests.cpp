/*
 * Checks the Space part of the plugin, a convolution reverb and a tempo-synced delay in parallel,
 * first as data and then as sound. The tables at the top hold the text each preset value should
 * show, and the helpers look that text up, turn knobs to their ends and build test signals.
 * Structure and preset tests read nodes and parameters. Most of the audio tests feed four-channel
 * blocks straight into spaceGraph, while the echo test runs the whole processor. Tests that
 * process audio must first prepare the processor, and they reset the graph before a new
 * measurement so that no old tail leaks in.
 */
#include "ModulePresetSupport.h"

#include "convolution/Convolution2.h"
#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Compressor.h"
#include "dsp/Delay.h"
#include "dsp/Gain.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/VolumeMeter.h"
#include "plugin/ResourceTable.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace kelotest::spacemodule
{
namespace
{
using SpaceModule = ProFixture;

// The signal helpers and the conversions from milliseconds to samples rely on this rate, so a test
// that uses them must prepare the graph at 48 kHz. The loudness test passes its own rates to
// harmonicTone instead.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// DARK HALL, PLATE, LARGE ROOM, VIBRANT, DIGITAL, ROOM, CHAMBER, SHORT PLATE,
// CRYSTAL, BRIGHT HALL, INFINIVERB, RETRO, AMBIANCE, MASSIVE
constexpr int numSpaceModes = 14;
using SpaceRow = ModeRow<numSpaceModes>;

// Order matters here: these are the indices of the reverb's choice parameter, six fixed names
// followed by the rest in resource table order. An index is not a mode number. Mode 2, for
// example, plays KeloPro_SPACE_IR_LargeRoom__v1_wav, which is entry 11 of this list.
const std::array<const char*, 14> expectedImpulseResponses{
    "_09_KELO_IR_v2_wav", "_23_KELO_IR_v3_wav", "_17_KELO_IR_v2_wav", "_22_KELO_IR_v3_wav", "_19_KELO_IR_v2_wav",
    "_20_KELO_IR_v2_wav", "_10_KeloPro_IR_M7_B0R1_v1_wav", "_12_KeloPro_IR_M7_B0R3_v1_wav", "_14_KeloPro_IR_M7_B0R5_v1_wav",
    "_17_KeloPro_IR_M7_B0R8_v1_wav", "KeloPro_SPACE_IR_Ambiance__v1_wav", "KeloPro_SPACE_IR_LargeRoom__v1_wav",
    "KeloPro_SPACE_IR_RetroChamber__v1_wav", "KeloPro_SPACE_IR_VintageHall__v1_wav"};

// What each mode's preset sets. The reverb's "decayTime" and "decayTimeDisplay"
// are left out: the decay mapper sets them after every load (their ranges are here).
const std::vector<SpaceRow> spaceModeTable{
    {"convolutionReverb", "impulseResponse", {"_09_KELO_IR_v2_wav", "_23_KELO_IR_v3_wav", "KeloPro_SPACE_IR_LargeRoom__v1_wav", "_10_KeloPro_IR_M7_B0R1_v1_wav", "_17_KELO_IR_v2_wav", "_22_KELO_IR_v3_wav", "_14_KeloPro_IR_M7_B0R5_v1_wav", "_19_KELO_IR_v2_wav", "_17_KeloPro_IR_M7_B0R8_v1_wav", "_12_KeloPro_IR_M7_B0R3_v1_wav", "_20_KELO_IR_v2_wav", "KeloPro_SPACE_IR_RetroChamber__v1_wav", "KeloPro_SPACE_IR_Ambiance__v1_wav", "KeloPro_SPACE_IR_VintageHall__v1_wav"}},
    {"reverbDecayTimeParamMapper", "convolutionReve/decayTime/min", {"31", "57", "31", "62", "31", "31", "37", "31", "40", "53", "62", "31", "50", "31"}},
    {"reverbDecayTimeParamMapper", "convolutionReve/decayTime/skew", {"1.000", "0.881", "1.000", "1.000", "1.000", "1.000", "1.000", "1.000", "1.000", "1.000", "0.895", "0.747", "0.881", "0.747"}},
    {"reverbDecayTimeParamMapper", "convolut/decayTimeDisplay/min", {"1.2", "3.0", "0.5", "2.8", "0.9", "0.3", "0.9", "0.5", "1.1", "1.8", "3.2", "0.7", "0.2", "0.8"}},
    {"reverbDecayTimeParamMapper", "convolut/decayTimeDisplay/max", {"2.6", "4.8", "2.6", "4.8", "3.6", "1.4", "2.4", "1.7", "2.2", "3.8", "6.0", "4.2", "1.3", "6.2"}},
    {"reverbDecayTimeParamMapper", "convolut/decayTimeDisplay/skew", {"1.000", "0.356", "0.334", "0.843", "0.746", "0.812", "0.569", "1.087", "0.843", "1.000", "0.679", "0.430", "0.487", "0.706"}},
    {"delay", "feedback", {"0.157", "0.255", "0.232", "0.298", "0.217", "0.232", "0.134", "0.311", "0.207", "0.306", "0.293", "0.157", "0.068", "0.157"}},
    {"spaceToneParamMapper", "delay.lpf/cutoff/min", {"847", "1.3k", "1.1k", "1.2k", "1.5k", "1.1k", "505", "3.5k", "1.6k", "1.5k", "4.3k", "1.4k", "2.3k", "847"}},
    {"spaceToneParamMapper", "delay.lpf/cutoff/max", {"7.0k", "9.8k", "3.8k", "13.0k", "13.1k", "3.8k", "9.1k", "9.3k", "9.0k", "8.8k", "13.5k", "4.5k", "9.8k", "7.0k"}},
    {"spaceToneParamMapper", "delay.lpf/cutoff/skew", {"1.000", "1.000", "1.000", "1.000", "1.308", "1.000", "1.000", "1.000", "1.000", "1.000", "2.314", "1.000", "1.000", "1.000"}},
    {"spaceToneParamMapper", "delay.hpf/cutoff/min", {"423", "417", "447", "98", "119", "447", "60", "157", "56", "292", "108", "535", "176", "423"}},
    {"spaceToneParamMapper", "delay.hpf/cutoff/max", {"627", "941", "974", "1.1k", "334", "974", "386", "317", "1.2k", "974", "181", "945", "508", "627"}},
};

// The same in all fourteen mode presets.
const std::vector<std::tuple<const char*, const char*, const char*>> spaceCommonValues{
    {"convolutionReverb", "irLevelEnable[0]", "On"},
    {"convolutionReverb", "irLevelEnable[1]", "Off"},
    {"convolutionReverb", "irLevelEnable[2]", "Off"},
    {"convolutionReverb", "irLevelEnable[3]", "Off"},
    {"convolutionReverb", "irLevelEnable[4]", "Off"},
    {"convolutionReverb", "irLevelEnable[5]", "On"},
    {"convolutionReverb", "irLevelEnable[6]", "Off"},
    {"reverbParamMapper", "skew", "2.000"},
    {"reverbParamMapper", "reverbLevel/gain/min", "-inf"},
    {"reverbParamMapper", "reverbLevel/gain/max", "+18.00"},
    {"reverbParamMapper", "reverbLevel/gain/skew", "1.333"},
    {"reverbDecayTimeParamMapper", "skew", "1.000"},
    {"reverbDecayTimeParamMapper", "convolutionReve/decayTime/max", "124"},
    {"spaceToneParamMapper", "delay.hpf/cutoff/skew", "1.000"},
};

// Finds the expected text for one mapper entry in a given mode, trying the per-mode rows before
// the shared ones. The mode must be 0 to 13, as it indexes the row's values unchecked.
juce::String modeText (const char* mapper, const juce::String& id, size_t mode)
{
    // With mode 1, "convolutionReve/decayTime/min" of reverbDecayTimeParamMapper is found here as
    // "57".
    for (const auto& row : spaceModeTable)
        if (juce::String (row.node) == mapper && id == row.id)
            return row.values[mode];
    // The matching "convolutionReve/decayTime/max" has no per-mode row, so it falls through to
    // this loop and gives "124" for every mode.
    for (const auto& [node, entry, text] : spaceCommonValues)
        if (juce::String (node) == mapper && id == entry)
            return text;
    // An empty string means the tables don't know the id. expectKnobEndsGiveMapperRange turns that
    // into a failure, so a target added to a mapper without an expected range is noticed.
    return {};
}

/** Knob ends give the ends of each mapped target's range. */
void expectKnobEndsGiveMapperRange (KeloProAudioProcessor& pro, zufx::Processor& root, const char* knob, float knobMinimum,
                                    float knobMaximum, const zufx::ParamMapper& mapper,
                                    const std::function<juce::String (const juce::String&)>& textOf)
{
    // The maximum comes last, so the knob is left at its upper end when the helper returns. A
    // caller that needs another position must set it again.
    for (const auto& [knobValue, end] : {std::pair{knobMinimum, "min"}, std::pair{knobMaximum, "max"}})
    {
        // The reference is taken without a check, so knob has to be the id of an existing
        // parameter.
        auto& control = *pro.valueTreeState->getParameter (knob);
        // The two limits are given in the knob's own units, such as -1 to 1 for space_tone, while
        // the host call expects a value from 0 to 1.
        control.setValueNotifyingHost (control.convertTo0to1 (knobValue));
        for (const auto& target : mapper.getTargets())
        {
            // The prefix has to come from the mapper's own function, because long node names are
            // cut to fit. convolutionReverb with decayTime becomes "convolutionReve/decayTime/",
            // 26 characters including the last slash, and the end name is appended to that.
            const auto prefix = zufx::ParamMapper::makeIdPrefix (target.processor->getName(), target.parameter->getParameterID());
            const auto text = textOf (prefix + end);
            // A fatal assertion leaves only this helper: the remaining targets are skipped, but
            // the calling test carries on.
            ASSERT_TRUE (text.isNotEmpty()) << prefix << end;
            // "min" is the value at the knob's lower end, not the smaller number. The shelf's q
            // goes from 1.122 at "min" down to 0.305 at "max".
            expectPresetValue (root, target.processor->getName(), target.parameter->getParameterID(), text);
        }
    }
}

/** A vowel-like tone (200 Hz and nine harmonics, all far below every rate's
    Nyquist), the same sound at every rate. */
float harmonicTone (int sample, double sampleRate)
{
    // The phase is computed in double from the absolute sample index, so consecutive blocks join
    // without a click and rounding errors don't add up over a long run.
    double x = 0.0;
    // The highest partial is 2000 Hz, against a Nyquist of 11025 Hz at 22050 Hz, the lowest rate
    // used. With amplitudes of 0.1 / k the sum stays below 0.3.
    for (int k = 1; k <= 10; ++k)
        x += 0.1 / k * std::sin (juce::MathConstants<double>::twoPi * 200.0 * k * sample / sampleRate);
    return (float) x;
}

/** A buffer for the Space graph: bus 0 (channels 0, 1) wet feed, bus 1 (2, 3) the key. */
juce::AudioBuffer<float> spaceBuffer (int numSamples = blockSize)
{
    // A new juce::AudioBuffer holds undefined samples, hence the clear. Processing also writes its
    // output into the same buffer, so callers must clear or refill it before each block, or the
    // last output becomes the next input.
    juce::AudioBuffer<float> buffer (4, numSamples);
    buffer.clear();
    return buffer;
}

// Writes one sine to a stereo pair, overwriting what was there. Passing block * blockSize as
// startSample keeps the phase running from block to block; restarting at 0 each time would add
// clicks to the tone.
void fillChannels (juce::AudioBuffer<float>& buffer, int firstChannel, double frequency, float amplitude, int startSample)
{
    for (int ch = firstChannel; ch < firstChannel + 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (startSample + i) / rate));
}

// Sums the squares over the half-open range from..to, stopping early at the end of the signal, so
// a range past the recording counts as silence. The start must not be negative.
double energyOf (const std::vector<float>& signal, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to && i < (int) signal.size(); ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];
    return sum;
}

/** A host that reports a fixed tempo. */
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit TempoPlayHead (double bpm)
        : bpm (bpm)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        // Only the tempo and the playing flag are filled in. The optional time and beat positions
        // stay empty, so a result can't depend on where in a song the host is.
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

    double bpm;
};

void prepare (KeloProAudioProcessor& pro, int maximumBlockSize = blockSize)
{
    // The layout, rate and block size are stored in the processor before prepareToPlay, so that
    // code asking the processor for them during preparation sees the same values as the arguments.
    pro.setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    pro.prepareToPlay (rate, maximumBlockSize);
}
} // namespace

// Compares the built graph with a full description: its nodes, its wiring, the kind of each
// compressor and meter, and the targets of each mapper. Adding, removing or reordering a node
// means changing the strings here too.
TEST_F (SpaceModule, BuildsBothPathsTheKeyAndTheImpulseResponseList)
{
    ASSERT_NE (pro->getSpace().nodes().spaceGraph, nullptr);
    auto& space = nodeNamed<zufx::Graph> (pro->mainGraph, "spaceGraph");

    // Joining the names makes order part of the check, not just presence.
    EXPECT_EQ (childNames (space).joinIntoString (","),
               "reverbInMeter,convolutionReverb,reverbToneFilter,reverbDuckComp,reverbDuckMeter,reverbLevel,reverbOutMeter,"
               "reverbParamMapper,reverbDuckParamMapper,reverbDecayTimeParamMapper,delayInMeter,delay,delayDuckComp,"
               "delayDuckMeter,delayLevel,delayOutMeter,delayParamMapper,delayDuckParamMapper,spaceToneParamMapper,spaceTrim");
    EXPECT_EQ (childNames (nodeNamed (pro->mainGraph, "delay")).joinIntoString (","), "delay.hpf,delay.lpf");

    // Both paths start at the same input and meet again at spaceTrim. The key enters each
    // compressor at channel 2, beside the audio at channel 0, and the compressor's output 2 feeds
    // its duck meter, which is checked below to be a gain reduction meter.
    auto expected = stereoPairs ({{"in", 0, "reverbInMeter", 0},
                                  {"reverbInMeter", 0, "convolutionReverb", 0},
                                  {"convolutionReverb", 0, "reverbToneFilter", 0},
                                  {"reverbToneFilter", 0, "reverbDuckComp", 0},
                                  {"reverbDuckComp", 0, "reverbLevel", 0},
                                  {"reverbLevel", 0, "reverbOutMeter", 0},
                                  {"reverbOutMeter", 0, "spaceTrim", 0},
                                  {"spaceTrim", 0, "out", 0},
                                  {"in", 0, "delayInMeter", 0},
                                  {"delayInMeter", 0, "delay", 0},
                                  {"delay", 0, "delayDuckComp", 0},
                                  {"delayDuckComp", 0, "delayLevel", 0},
                                  {"delayLevel", 0, "delayOutMeter", 0},
                                  {"delayOutMeter", 0, "spaceTrim", 0},
                                  {"in", 2, "reverbDuckComp", 2},
                                  {"reverbDuckComp", 2, "reverbDuckMeter", 0},
                                  {"in", 2, "delayDuckComp", 2},
                                  {"delayDuckComp", 2, "delayDuckMeter", 0}});
    EXPECT_EQ (connectionsOf (space), expected);

    // The route gains live in the main graph.
    for (auto* route : {pro->getFrameNodes().spacePreRoute, pro->getFrameNodes().spacePostRoute})
    {
        // A null route has to stop the test here, since the failure message below calls getName()
        // on it.
        ASSERT_NE (route, nullptr);
        const auto children = pro->mainGraph.getChildren();
        EXPECT_NE (std::find (children.begin(), children.end(), route), children.end()) << route->getName();
    }

    using C = zufx::Compressor;
    for (auto* duck : {pro->getSpace().nodes().reverbDuckComp, pro->getSpace().nodes().delayDuckComp})
    {
        // The flags are compared as a whole, so an extra flag fails just as a missing one does.
        EXPECT_EQ (duck->getFlags(), C::flagSidechain | C::flagGainReductionOutput | C::flagOwnBypass | C::flagMix) << duck->getName();
        EXPECT_NE (duck->findParameter ("bypass"), nullptr);
    }
    for (auto* meter : {pro->getSpace().nodes().reverbInMeter, pro->getSpace().nodes().reverbOutMeter, pro->getSpace().nodes().delayInMeter, pro->getSpace().nodes().delayOutMeter})
        EXPECT_EQ (meter->getKind(), zufx::VolumeMeter::levelMeter) << meter->getName();
    for (auto* meter : {pro->getSpace().nodes().reverbDuckMeter, pro->getSpace().nodes().delayDuckMeter})
        EXPECT_EQ (meter->getKind(), zufx::VolumeMeter::gainReductionMeter) << meter->getName();
    for (auto* meter : {pro->getSpace().nodes().reverbInMeter, pro->getSpace().nodes().reverbOutMeter, pro->getSpace().nodes().delayInMeter, pro->getSpace().nodes().delayOutMeter, pro->getSpace().nodes().reverbDuckMeter, pro->getSpace().nodes().delayDuckMeter})
        EXPECT_TRUE (meter->getScaleTable().empty()) << meter->getName();

    EXPECT_EQ (pro->getSpace().nodes().reverbToneFilter->getSelectedType(), zufx::IIRFilter::highShelf);
    // The high shelf is the selected type although the node has no "type" parameter, so the type
    // can't be changed through a parameter.
    EXPECT_EQ (pro->getSpace().nodes().reverbToneFilter->findParameter ("type"), nullptr);
    EXPECT_EQ (pro->getSpace().nodes().reverbToneFilter->findParameter ("display"), nullptr);

    EXPECT_EQ (targetsOf (pro->getSpace().nodes().reverbParamMapper), "reverbLevel/gain/0");
    EXPECT_EQ (targetsOf (pro->getSpace().nodes().delayParamMapper), "delayLevel/gain/0");
    // The seven targets are listed in the mapper's own order, and the delay's ducker must have the
    // same seven in the same order.
    EXPECT_EQ (targetsOf (pro->getSpace().nodes().reverbDuckParamMapper), "reverbDuckComp/threshold/0,reverbDuckComp/gain/0,reverbDuckComp/mix/0,reverbDuckComp/ratio/0,"
                                                                          "reverbDuckComp/attack/0,reverbDuckComp/pf_release/0,reverbDuckComp/release/0");
    EXPECT_EQ (targetsOf (pro->getSpace().nodes().delayDuckParamMapper), "delayDuckComp/threshold/0,delayDuckComp/gain/0,delayDuckComp/mix/0,delayDuckComp/ratio/0,"
                                                                         "delayDuckComp/attack/0,delayDuckComp/pf_release/0,delayDuckComp/release/0");
    EXPECT_EQ (targetsOf (pro->getSpace().nodes().reverbDecayTimeParamMapper), "convolutionReverb/decayTime/0,convolutionReverb/decayTimeDisplay/0");
    // One tone mapper reaches into both paths: the reverb's shelf and the two filters inside the
    // delay.
    EXPECT_EQ (targetsOf (pro->getSpace().nodes().spaceToneParamMapper), "reverbToneFilter/gain/0,reverbToneFilter/q/0,delay.lpf/cutoff/0,delay.hpf/cutoff/0");
    // Ids longer than 26 characters lose the end of the node name.
    for (const auto& [mapper, id] : {std::pair{pro->getSpace().nodes().reverbDecayTimeParamMapper, "convolutionReve/decayTime/min"},
                                     std::pair{pro->getSpace().nodes().reverbDecayTimeParamMapper, "convolut/decayTimeDisplay/skew"},
                                     std::pair{pro->getSpace().nodes().reverbDuckParamMapper, "reverbDuckComp/pf_release/max"},
                                     std::pair{pro->getSpace().nodes().spaceToneParamMapper, "delay.lpf/cutoff/skew"}})
        EXPECT_NE (mapper->findParameter (id), nullptr) << id;

    // The reverb's choices: the fourteen responses in the list's order, all decoded.
    auto& choice = pro->getSpace().nodes().convolutionReverb->getImpulseResponseParameter();
    // The sizes are compared before the loop, which walks only the expected names and would not
    // see a surplus choice at the end.
    ASSERT_EQ (choice.choices.size(), (int) expectedImpulseResponses.size());
    for (size_t i = 0; i < expectedImpulseResponses.size(); ++i)
        EXPECT_EQ (choice.choices[(int) i], expectedImpulseResponses[i]);
    EXPECT_EQ (pro->getSpace().nodes().convolutionReverb->getIRInfos().size(), 14);
}

// Tests the list builder alone, so it uses a plain TEST and builds no processor. The leading :: in
// the calls is needed: inside this namespace SpaceModule is the alias for ProFixture, which hides
// the class that owns makeImpulseResponseList.
TEST (SpaceImpulseResponseList, SixFixedThenEveryFurtherResponseOnceInTableOrder)
{
    // The suite's own resource table gives the fourteen responses.
    const auto suite = ::SpaceModule::makeImpulseResponseList (BinaryData::namedResourceList, BinaryData::namedResourceListSize);
    // Fatal, because the loop below indexes the list up to 13.
    ASSERT_EQ (suite.size(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (suite[i], expectedImpulseResponses[(size_t) i]);

    // Fixed ones come first whatever the table order; matching is exact and case-sensitive.
    const char* const table[] = {"KeloPro_SPACE_IR_Extra__v1_wav", "_23_KELO_IR_v3_wav", "logo_png", "Some_ir_lower_wav",
                                 "KeloPro_SPACE_IR_Extra__v1_wav", "A_IR_B", "_IR_", "KeloPro_Space_onLoad_xml"};
    // Of the eight entries three are added to the six fixed names. _23_KELO_IR_v3_wav is already
    // there, the second Extra is a repeat, and logo_png, Some_ir_lower_wav and
    // KeloPro_Space_onLoad_xml don't contain "_IR_" in capitals. "_IR_" on its own is enough to
    // match.
    const auto list = ::SpaceModule::makeImpulseResponseList (table, (int) std::size (table));
    EXPECT_EQ (list.joinIntoString (","), "_09_KELO_IR_v2_wav,_23_KELO_IR_v3_wav,_17_KELO_IR_v2_wav,_22_KELO_IR_v3_wav,"
                                          "_19_KELO_IR_v2_wav,_20_KELO_IR_v2_wav,KeloPro_SPACE_IR_Extra__v1_wav,A_IR_B,_IR_");

    // A null table adds nothing, even with a count of 3, and leaves the six fixed names.
    EXPECT_EQ (::SpaceModule::makeImpulseResponseList (nullptr, 3).size(), 6);
}

// Covers values that are not in the per-mode tables. The expected rows are gathered in one list
// first, then compared, and the duck ranges are checked both as mapper entries and through their
// effect on the compressors.
TEST_F (SpaceModule, OnLoadPresetSetsTheMetersFiltersAndDuckRanges)
{
    auto& space = nodeNamed<zufx::Graph> (pro->mainGraph, "spaceGraph");
    std::vector<std::tuple<const char*, const char*, const char*>> rows{
        {"reverbToneFilter", "bypass", "Off"},
        {"reverbToneFilter", "cutoff", "2.3k"},
        {"delay.hpf", "bypass", "Off"},
        {"delay.hpf", "slope", "12"},
        {"delay.lpf", "bypass", "Off"},
        {"delay.lpf", "slope", "12"},
        {"delayParamMapper", "skew", "2.000"},
        {"delayParamMapper", "delayLevel/gain/min", "-inf"},
        {"delayParamMapper", "delayLevel/gain/max", "+16.00"},
        {"delayParamMapper", "delayLevel/gain/skew", "1.500"},
        {"reverbDuckParamMapper", "skew", "1.000"},
        {"delayDuckParamMapper", "skew", "1.000"},
        {"spaceToneParamMapper", "skew", "1.000"},
        {"spaceToneParamMapper", "reverbToneFilter/gain/min", "-12.00"},
        {"spaceToneParamMapper", "reverbToneFilter/gain/max", "+12.00"},
        {"spaceToneParamMapper", "reverbToneFilter/gain/skew", "1.000"},
        {"spaceToneParamMapper", "reverbToneFilter/q/min", "1.122"},
        {"spaceToneParamMapper", "reverbToneFilter/q/max", "0.305"},
        {"spaceToneParamMapper", "reverbToneFilter/q/skew", "1.000"},
    };
    struct MeterStyle
    {
        // These are pointers to string literals, so the rows built from them stay valid after the
        // style objects are gone.
        std::vector<const char*> meters;
        const char *min, *max, *skew, *attack, *hold, *release;
    };
    for (const auto& style : {MeterStyle{{"reverbInMeter", "delayInMeter"}, "-96.00", "+6.00", "2.950", "0.000", "100.000", "50.000"},
                              MeterStyle{{"reverbOutMeter", "delayOutMeter"}, "-96.00", "+12.00", "2.200", "0.000", "100.000", "110.000"},
                              MeterStyle{{"reverbDuckMeter", "delayDuckMeter"}, "+1.00", "+30.00", "0.750", "5.000", "50.000", "150.000"}})
    {
        // Nine rows for each of the six meters, 54 in all, join the 19 written out above.
        for (auto* meter : style.meters)
            for (const auto& [id, text] : std::vector<std::pair<const char*, const char*>>{
                     {"calcMode", "Peak"}, {"rmsWindow", "10.00"}, {"scaleMode", "Decibel"}, {"min", style.min}, {"max", style.max}, {"skew", style.skew}, {"attack", style.attack}, {"hold", style.hold}, {"release", style.release}})
                rows.emplace_back (meter, id, text);
    }
    for (const auto& [node, id, text] : rows)
        expectPresetValue (space, node, id, text);

    // Duck ranges (min, max, skew) of both duck mappers, checked through the knob ends too.
    const std::map<juce::String, std::array<const char*, 3>> reverbDuck{
        {"threshold", {"-10.000", "-50.000", "0.832"}}, {"gain", {"0.000", "+5.777", "0.745"}}, {"mix", {"1.000", "1.000", "1.000"}}, {"ratio", {"2.006", "4.841", "1.000"}}, {"attack", {"2.405", "2.405", "1.000"}}, {"pf_release", {"3.667", "3.667", "1.000"}}, {"release", {"226.147", "893.383", "1.207"}}};
    // As elsewhere, the first value belongs to the knob at 0, so the threshold falls from -6 to
    // -60 as the knob rises. Where both ends are equal, as for mix, attack and pf_release, the
    // knob leaves the value where it is.
    const std::map<juce::String, std::array<const char*, 3>> delayDuck{
        {"threshold", {"-6.000", "-60.000", "0.596"}}, {"gain", {"0.000", "+10.000", "1.000"}}, {"mix", {"1.000", "1.000", "1.000"}}, {"ratio", {"2.500", "8.000", "1.000"}}, {"attack", {"2.405", "2.405", "1.000"}}, {"pf_release", {"3.667", "3.667", "1.000"}}, {"release", {"461.309", "1478.780", "1.000"}}};

    for (const auto& [knob, mapper, ranges] : {std::tuple{"reverb_duck", pro->getSpace().nodes().reverbDuckParamMapper, &reverbDuck},
                                               std::tuple{"delay_duck", pro->getSpace().nodes().delayDuckParamMapper, &delayDuck}})
    {
        SCOPED_TRACE (knob);
        // The init-capture copies the pointer because a structured binding can't be captured by
        // name before C++20. The maps it points to live until the end of the test.
        auto textOf = [r = ranges] (const juce::String& id) -> juce::String
        {
            // For "reverbDuckComp/pf_release/max" this takes the middle part, "pf_release", and
            // the next line takes "max", which selects index 1 and gives "3.667".
            const auto parameter = id.fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("/", false, false);
            const auto end = id.fromLastOccurrenceOf ("/", false, false);
            const auto found = r->find (parameter);
            if (found == r->end())
                return {};
            // Whatever is neither "min" nor "max" is read as the skew, the third value.
            return found->second[end == "min" ? 0 : (end == "max" ? 1 : 2)];
        };
        for (const auto& target : mapper->getTargets())
        {
            const auto prefix = zufx::ParamMapper::makeIdPrefix (target.processor->getName(), target.parameter->getParameterID());
            // The skew is checked only as a stored entry here. The knob check after the loop sees
            // just the two ends, where a wrong skew would not show.
            for (const auto* end : {"min", "max", "skew"})
                expectPresetValue (space, mapper->getName(), prefix + end, textOf (prefix + end));
        }
        expectKnobEndsGiveMapperRange (*pro, space, knob, 0.0f, 1.0f, *mapper, textOf);
    }
}

// One instance per mode: each load prepares a response, which takes a while
// in a sanitizer build.
class SpaceMode : public ProFixture,
                  public ::testing::WithParamInterface<int>
{
};

// Loads one mode, compares the stored entries, then turns each knob to both ends and reads what
// arrives at the targets. The second part would catch a mapper that holds the right range but
// doesn't apply it.
TEST_P (SpaceMode, LoadsItsPresetAndTheKnobsSpanItsRanges)
{
    auto& space = nodeNamed<zufx::Graph> (pro->mainGraph, "spaceGraph");
    const auto mode = GetParam();
    SCOPED_TRACE (pro->modeLists[KeloProAudioProcessor::spaceModule][mode].displayName);
    // Set before the mode, so the preset loads over a decay knob already given a position. The
    // entries compared below are ranges and fixed values, which must not depend on that position.
    setHost ("reverb_decay_time", 0.8f);
    setHost ("space_mode", (float) mode);

    for (const auto& row : spaceModeTable)
        expectPresetValue (space, row.node, row.id, row.values[(size_t) mode]);
    for (const auto& [node, id, text] : spaceCommonValues)
        expectPresetValue (space, node, id, text);

    // The chosen response is the one the engines play.
    ASSERT_NE (pro->getSpace().nodes().convolutionReverb->getCurrentIR(), nullptr);
    // Relies on the impulseResponse row staying first in spaceModeTable. The lock test further
    // down reads row 0 in the same way.
    EXPECT_EQ (pro->getSpace().nodes().convolutionReverb->getCurrentIR()->resourceName, juce::String (spaceModeTable[0].values[(size_t) mode]));

    auto textOf = [mode] (const juce::String& mapper)
    {
        // The inner lambda must hold its own copy of the mapper name, as it is called after the
        // argument it was made from is gone.
        return [mapper, mode] (const juce::String& id)
        { return modeText (mapper.toRawUTF8(), id, (size_t) mode); };
    };
    // In mode 1, for instance, the decay factor must read 57 with the knob at 0 and 124 with it at
    // 1, and the displayed time 3.0 and 4.8.
    expectKnobEndsGiveMapperRange (*pro, space, "reverb_decay_time", 0.0f, 1.0f, *pro->getSpace().nodes().reverbDecayTimeParamMapper,
                                   textOf ("reverbDecayTimeParamMapper"));
    expectKnobEndsGiveMapperRange (*pro, space, "space_reverb_level", 0.0f, 1.0f, *pro->getSpace().nodes().reverbParamMapper,
                                   textOf ("reverbParamMapper"));

    // The tone knob: the delay filters follow the mode, the reverb shelf the on-load ranges.
    auto toneText = [mode] (const juce::String& id) -> juce::String
    {
        // These four values belong to the on-load preset and are the same in every mode, so they
        // have no rows in the mode table. Ids not found here go on to modeText.
        static const std::map<juce::String, const char*> shelf{{"reverbToneFilter/gain/min", "-12.00"}, {"reverbToneFilter/gain/max", "+12.00"}, {"reverbToneFilter/q/min", "1.122"}, {"reverbToneFilter/q/max", "0.305"}};
        const auto found = shelf.find (id);
        return found != shelf.end() ? juce::String (found->second) : modeText ("spaceToneParamMapper", id, (size_t) mode);
    };
    // This knob runs from -1 to 1, unlike the level and decay knobs above.
    expectKnobEndsGiveMapperRange (*pro, space, "space_tone", -1.0f, 1.0f, *pro->getSpace().nodes().spaceToneParamMapper, toneText);

    // The reverb reports the decay it plays: the response's own times its decay factor.
    setHost ("reverb_decay_time", 0.5f);
    const auto* row = pro->getSpace().nodes().convolutionReverb->getCurrentIR();
    // The knob was at its upper end after the range check and has just been moved to 0.5, so a
    // reported time that was not updated would differ from the product.
    EXPECT_NEAR (plain (pro->getSpace().nodes().convolutionReverb, "decayTimeCalculated"),
                 (float) row->baseDecayTime * plain (pro->getSpace().nodes().convolutionReverb, "decayTime"), 0.01f);
}

// Guards against state that builds up or survives from an earlier mode. The knobs are set to
// assorted positions first, so the snapshot also covers what the mappers write after a load.
TEST_P (SpaceMode, LoadingItAgainLeavesIdenticalNodeState)
{
    setHost ("reverb_decay_time", 0.3f);
    setHost ("space_tone", 0.4f);
    setHost ("space_reverb_level", 0.6f);
    setHost ("space_delay_level", 0.2f);
    setHost ("reverb_duck", 0.5f);
    const auto mode = GetParam();
    setHost ("space_mode", (float) mode);
    const auto first = snapshot (nodeNamed (pro->mainGraph, "spaceGraph"));
    // Called directly, because the mode parameter already has this value.
    pro->updateSpaceMode();
    EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "spaceGraph")), first);

    // The detour goes five modes on and wraps around: mode 12 goes by way of 17 % 14 = 3. Five is
    // not a multiple of 14, so it is never the same mode. Anything the other preset sets and this
    // one doesn't restore shows up as a difference.
    setHost ("space_mode", (float) ((mode + 5) % numSpaceModes));
    setHost ("space_mode", (float) mode);
    EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "spaceGraph")), first);
}

// The end of Range is exclusive, giving modes 0 to 13, the valid columns of the tables.
INSTANTIATE_TEST_SUITE_P (EveryMode, SpaceMode, ::testing::Range (0, numSpaceModes));

// Compares levels rather than samples, since output at different rates can't be lined up sample by
// sample. A response resampled without the right gain would show as a level that shifts with the
// rate.
TEST_F (SpaceModule, TheReverbIsAsLoudAtEveryRate)
{
    auto& spaceGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "spaceGraph");
    // The module's wet output alone: the RMS over the second second of a steady
    // tone, against 48 kHz, the responses' own rate.
    setHost ("space_reverb_level", 1.0f);
    // With the delay silenced, only the reverb is left in the measured output.
    setHost ("space_delay_level", 0.0f);
    auto wetLevel = [this, &spaceGraph] (double sampleRate)
    {
        pro->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        pro->prepareToPlay (sampleRate, blockSize);
        // The same processor is used for every rate, so the tail of the previous run has to be
        // dropped first.
        spaceGraph.reset();
        auto buffer = spaceBuffer();
        double sum = 0.0;
        int counted = 0;
        for (int start = 0; start < (int) (2.0 * sampleRate); start += blockSize)
        {
            buffer.clear();
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, harmonicTone (start + i, sampleRate));
            // Both input channels carry the same tone, though only the left output is measured
            // below.
            buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
            processNode (spaceGraph, buffer);
            // The first second is processed but not counted, to let the reverb build up to a
            // steady level. At 48 kHz the first counted block starts at sample 48128, as 48000 is
            // not a multiple of 512.
            if (start >= (int) sampleRate)
                for (int i = 0; i < blockSize; ++i, ++counted)
                    sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
        // This is the mean square in decibels, equal to 20 log10 of the RMS. Dividing by the
        // samples really counted removes the effect of block rounding at each rate.
        return 10.0 * std::log10 (sum / counted);
    };

    const auto reference = wetLevel (48000.0);
    for (const auto sampleRate : {22050.0, 44100.0, 96000.0, 192000.0})
        EXPECT_NEAR (wetLevel (sampleRate), reference, 1.0) << sampleRate << " Hz";
}

// Sends one impulse through the reverb and compares the energy of the early part with that of the
// tail. A response cut short, or an engine playing only its first part, would leave the late range
// almost empty.
TEST_F (SpaceModule, AnImpulseThroughTheReverbLeavesEnergyWellAfter100ms)
{
    auto& spaceGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "spaceGraph");
    prepare (*pro);
    setHost ("space_reverb_level", 0.5f);
    setHost ("space_delay_level", 0.0f);

    for (const auto mode : {12, 0}) // AMBIANCE, the shortest; DARK HALL
    {
        SCOPED_TRACE (mode);
        setHost ("space_mode", (float) mode);
        spaceGraph.reset();

        // 28800 samples make 56 whole blocks, 28672 samples or about 597 ms, which still covers
        // the last range measured, ending at 500 ms.
        const int numBlocks = (int) (0.6 * rate) / blockSize;
        std::vector<float> left;
        auto buffer = spaceBuffer();
        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            // Later blocks are fed silence, so what they return can only come from the impulse.
            if (block == 0)
            {
                buffer.setSample (0, 0, 1.0f);
                buffer.setSample (1, 0, 1.0f);
            }
            processNode (spaceGraph, buffer);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        const auto ms = [] (double t)
        { return (int) (t * rate / 1000.0); };
        const auto early = energyOf (left, 0, ms (100));
        const auto late = energyOf (left, ms (150), ms (500));
        // An absolute floor is needed beside the ratio below, which a nearly silent output could
        // also satisfy.
        EXPECT_GT (early, 1.0e-4);
        EXPECT_GT (late, 0.05 * early) << "the tail 150 to 500 ms after the impulse";
        EXPECT_GT (energyOf (left, ms (400), ms (500)), 1.0e-6);
    }
}

// Runs the complete processBlock with a play head, so the tempo takes the same route as in a host.
// The echo is found as the largest peak after the dry impulse.
TEST_F (SpaceModule, DelayEchoLandsWhereTheHostTempoPutsIt)
{
    setHost ("solo", (float) KeloProAudioProcessor::soloSpace);
    setHost ("space_reverb_level", 0.0f);
    setHost ("space_delay_level", 0.5f);
    setHost ("delay_mode", 0.0f); // Mono
    setHost ("delay_rate", 4.0f); // "1/8": two sixteenths

    auto echoPosition = [this] (double bpm)
    {
        TempoPlayHead playHead (bpm);
        pro->setPlayHead (&playHead);
        prepare (*pro);
        // Clears what the previous tempo's run left in the delay, which could otherwise be taken
        // for this run's echo.
        pro->reset();

        // Long enough for the first echo but not for the second. At 120 bpm this gives 18000
        // samples, rounded up to 36 blocks or 18432 samples, with echoes due at 12000 and 24000.
        const int numSamples = (int) (1.5 * 2.0 * 60.0 / bpm / 4.0 * rate); // 1.5 times the echo
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> left;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            buffer.clear();
            if (start == 0)
            {
                buffer.setSample (0, 0, 1.0f);
                buffer.setSample (1, 0, 1.0f);
            }
            pro->processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        // The play head is a local object and the processor keeps only a pointer to it, so it must
        // be detached before the lambda returns.
        pro->setPlayHead (nullptr);

        EXPECT_GT (std::abs (left[0]), 0.5f) << "the dry impulse passes the chain";
        int where = -1;
        float largest = 0.0f;
        // Skipping the first 1000 samples, about 21 ms, keeps the dry impulse and its ringing out
        // of the search. If nothing is found, where stays at -1 and the check on largest fails.
        for (int i = 1000; i < (int) left.size(); ++i)
            if (std::abs (left[(size_t) i]) > largest)
            {
                largest = std::abs (left[(size_t) i]);
                where = i;
            }
        EXPECT_GT (largest, 0.01f);
        return where;
    };

    // A sixteenth is 60 / bpm / 4 seconds: 1/8 at 120 bpm is 250 ms, at 90 bpm 333 ms.
    const auto at120 = echoPosition (120.0);
    const auto at90 = echoPosition (90.0);
    EXPECT_NEAR (at120, 12000, 48) << "within a millisecond (the echo filters' delay)";
    EXPECT_NEAR (at90, 16000, 48);
    // The filters' delay is the same in both runs and cancels in the difference, so the tolerance
    // can be much tighter than for the positions themselves.
    EXPECT_NEAR (at90 - at120, 4000, 2);
}

// Measures one return at a time with the tone on bus 0 and a key of chosen loudness on bus 1.
// Comparing silent and loud keys shows that the ducker listens to the key and not to the audio it
// turns down.
TEST_F (SpaceModule, TheKeyOnBus1DucksBothReturnsAndSilenceNeverDucks)
{
    auto& spaceGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "spaceGraph");
    prepare (*pro);
    setHost ("space_mode", 5.0f); // ROOM

    // Level of the Space output over its last quarter second, bus 0 a steady tone.
    auto returnLevel = [this, &spaceGraph] (float keyAmplitude)
    {
        spaceGraph.reset();
        auto buffer = spaceBuffer();
        // One second gives 93 blocks, and blocks 69 to 92 are averaged: 24 blocks, about 256 ms,
        // after the compressor and the reverb have had time to settle.
        const int numBlocks = (int) rate / blockSize;
        double level = 0.0;
        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            fillChannels (buffer, 0, 440.0, 0.25f, block * blockSize);
            fillChannels (buffer, 2, 1000.0, keyAmplitude, block * blockSize);
            processNode (spaceGraph, buffer);
            if (block >= numBlocks * 3 / 4)
                level += rmsOf (buffer, 0);
        }
        // The floor of -200 dB gives a silent return a finite level, which keeps the comparisons
        // below meaningful.
        return juce::Decibels::gainToDecibels (level / (numBlocks - numBlocks * 3 / 4), -200.0);
    };

    for (const auto& [levelKnob, duckKnob, otherLevel] : {std::tuple{"space_reverb_level", "reverb_duck", "space_delay_level"},
                                                          std::tuple{"space_delay_level", "delay_duck", "space_reverb_level"}})
    {
        SCOPED_TRACE (duckKnob);
        setHost (levelKnob, 0.5f);
        // The other return is shut off, so a change in level can only come from the path whose
        // ducker is being tested.
        setHost (otherLevel, 0.0f);

        setHost (duckKnob, 0.0f); // the ducker is bypassed: the key changes nothing
        const auto unducked = returnLevel (0.0f);
        EXPECT_GT (unducked, -60.0);
        EXPECT_NEAR (returnLevel (0.5f), unducked, 0.05);

        setHost (duckKnob, 1.0f);
        const auto silentKey = returnLevel (0.0f);
        // Only a lower bound, because the duck knob also raises the compressor's gain, up to
        // +5.777 for the reverb and +10.000 for the delay. The return may therefore come out
        // louder than unducked.
        EXPECT_GE (silentKey, unducked - 0.05) << "a silent key never ducks, whatever bus 0 carries";
        // Compared with the silent key at the same knob position, so the gain added by the knob
        // cancels and only the reduction caused by the key is measured.
        EXPECT_LT (returnLevel (0.5f), silentKey - 12.0) << "a loud key ducks the return";

        setHost (duckKnob, 0.0f);
    }
}

// Shows that zero on a level knob means true silence and not just a very low level. Each return is
// then turned up by itself, which proves that the silence didn't come from a graph that passes
// nothing.
TEST_F (SpaceModule, LevelKnobsAtZeroSilenceTheSpaceOutput)
{
    auto& spaceGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "spaceGraph");
    prepare (*pro);
    setHost ("space_mode", 10.0f); // INFINIVERB

    auto outputPeak = [this, &spaceGraph]
    {
        spaceGraph.reset();
        auto buffer = spaceBuffer();
        float largest = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            fillChannels (buffer, 0, 300.0, 0.5f, block * blockSize);
            // The key bus carries signal as well, so a key leaking into the output would break the
            // silence check.
            fillChannels (buffer, 2, 300.0, 0.5f, block * blockSize);
            processNode (spaceGraph, buffer);
            // Looks only at channels 0 and 1, the wet output; channels 2 and 3 carried the key.
            largest = std::max ({largest, buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize)});
        }
        return largest;
    };

    setHost ("space_reverb_level", 0.0f);
    setHost ("space_delay_level", 0.0f);
    // Exactly zero, as the lower end of both level mappers is "-inf". A finite minimum, however
    // low, would fail here and in the peak check.
    EXPECT_EQ (plain (pro->getSpace().nodes().reverbLevel, "gain"), 0.0f);
    EXPECT_EQ (plain (pro->getSpace().nodes().delayLevel, "gain"), 0.0f);
    EXPECT_EQ (outputPeak(), 0.0f);

    setHost ("space_reverb_level", 0.3f);
    EXPECT_GT (outputPeak(), 1.0e-3f);
    setHost ("space_reverb_level", 0.0f);
    setHost ("space_delay_level", 0.3f);
    EXPECT_GT (outputPeak(), 1.0e-3f);
}

// Preparing a response is slow, and if it were done under the processing lock the audio thread
// would have to wait for it. The test hooks the moment when responses are ready and asks whether
// the lock could be taken just then.
TEST_F (SpaceModule, AModeChangePreparesItsResponseBeforeTakingTheProcessingLock)
{
    // AMBIANCE and ROOM: short responses, quick to prepare under the sanitizers.
    setHost ("space_mode", 12.0f);
    // The first mode is set and prepared before the callback is installed, so this work isn't
    // recorded and the list starts empty.
    prepare (*pro);
    struct Preparation
    {
        juce::String response;
        bool lockFree;
    };
    std::vector<Preparation> preparations;
    // The callback refers to locals of this test, so it must not run after the test body has
    // ended.
    nodeNamed<zufx::Convolution2> (pro->mainGraph, "convolutionReverb").onResponsesPrepared = [&] (const zufx::Convolution2::IRInfo& row)
    {
        // Could the audio thread have the lock now?
        bool free = false;
        // A separate thread has to try, because a re-entrant lock would let the calling thread in
        // even while it holds the lock itself.
        std::thread audio ([&]
                           {
                               // tryEnter doesn't wait, so a held lock gives false here instead of
                               // a deadlock with the thread that is waiting in join.
                               free = pro->processingLock.tryEnter();
                               if (free)
                                   pro->processingLock.exit(); });
        // Joining before free is read also makes the other thread's write visible here.
        audio.join();
        preparations.push_back ({row.resourceName, free});
    };

    auto expectPreparedOnceOutsideTheLock = [&] (int mode)
    {
        const juce::String response (spaceModeTable[0].values[(size_t) mode]);
        // Exactly one preparation is allowed for each mode change; a second would be wasted work.
        // The check is fatal because the next lines read entry 0.
        ASSERT_EQ (preparations.size(), 1u);
        EXPECT_EQ (preparations[0].response, response);
        EXPECT_TRUE (preparations[0].lockFree);
        EXPECT_EQ (pro->getSpace().nodes().convolutionReverb->getCurrentIR()->resourceName, response);
        // Checks the engines too, not just the selected row: a new selection with an engine still
        // holding the previous response would fail.
        for (int i = 0; i < zufx::Convolution2::numLevels; ++i)
            EXPECT_EQ (pro->getSpace().nodes().convolutionReverb->getEngineResponse (i)->name, response) << "engine " << i;
        // Emptied for the next mode, as each call expects to find a single entry.
        preparations.clear();
    };

    // On the message thread, as the editor sets it: the dispatcher has the response prepared first.
    for (const auto mode : {5, 12})
    {
        SCOPED_TRACE (mode);
        setHost ("space_mode", (float) mode);
        expectPreparedOnceOutsideTheLock (mode);
    }

    // From another thread: the reverb acts later on the message thread, also before its locks.
    std::thread host ([this]
                      { setHost ("space_mode", 5.0f); });
    // The change is complete before the messages are pumped, so the wait below covers only the
    // work left for the message thread.
    host.join();
    // The response is changed on this thread while messages are pumped, so simply waiting without
    // pumping would never see it.
    EXPECT_TRUE (pumpUntil ([this]
                            { return pro->getSpace().nodes().convolutionReverb->getCurrentIR()->resourceName == juce::String (spaceModeTable[0].values[5]); }));
    expectPreparedOnceOutsideTheLock (5);
}

// Runs the graph under load, with both returns up and both duckers working, and counts allocations
// around the processing alone.
TEST_F (SpaceModule, ProcessingAllocatesNothing)
{
    auto& spaceGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "spaceGraph");
    prepare (*pro);
    setHost ("space_mode", 13.0f); // MASSIVE: the longest response
    setHost ("space_reverb_level", 0.6f);
    setHost ("space_delay_level", 0.6f);
    setHost ("reverb_duck", 0.5f);
    setHost ("delay_duck", 0.5f);
    setHost ("reverb_decay_time", 0.9f); // two decay variants mixed

    TempoPlayHead playHead (100.0);
    auto buffer = spaceBuffer();
    int block = 0;
    auto run = [&] (int numBlocks)
    {
        // The counter lives only inside run, so the buffer, the play head and the knob changes
        // made earlier are not counted.
        ScopedAllocationCounter counter;
        // block carries on from one run to the next, which keeps the test tones continuous across
        // passes.
        for (int end = block + numBlocks; block < end; ++block)
        {
            // The two fills overwrite all four channels, so no clear is needed and the previous
            // output can't feed back in.
            fillChannels (buffer, 0, 440.0, 0.5f, block * blockSize);
            fillChannels (buffer, 2, 220.0, 0.3f, block * blockSize);
            spaceGraph.setPositionInfo (*playHead.getPosition());
            processNode (spaceGraph, buffer);
        }
        return counter.getCount();
    };

    // The convolution engines grow their job and output-block pools on the audio
    // thread when the workers fall behind, until the pools hold what the workers'
    // timing calls for (they never shrink). Everything else must allocate nothing,
    // so one of a few two-second passes has to be free of allocations.
    run (8);
    // 200 blocks are 102400 samples, a little over two seconds. Up to four more passes follow,
    // ending at the first one without allocations, so a clean first pass costs no extra time.
    size_t fewest = run (200);
    for (int pass = 0; pass < 4 && fewest > 0; ++pass)
        fewest = std::min (fewest, run (200));
    EXPECT_EQ (fewest, 0u);
}

// Follows the engines' responses from none after construction, through the host's prepare call, to
// changes of the decay knob.
TEST_F (SpaceModule, TheReverbMakesItsResponsesOnlyWhenTheHostPreparesTheSuite)
{
    // The graphs are prepared at defaults as they are built: nothing made for those.
    const auto& reverb = *pro->getSpace().nodes().convolutionReverb;
    for (int i = 0; i < zufx::Convolution2::numLevels; ++i)
        EXPECT_EQ (reverb.getEngineResponse (i), nullptr) << "engine " << i;

    // Then the engines the decay plays have theirs, at the host's rate and the
    // engines' own block; the others get theirs once a decay needs them.
    auto expectPlayedEnginesHaveTheirs = [&]
    {
        int playing = 0;
        for (int i = 0; i < zufx::Convolution2::numLevels; ++i)
        {
            // Written as a negated comparison so that a gain that is not a number is skipped as
            // well. Engines at zero gain may still be without a response.
            if (!(reverb.getLevelGain (i) > 0.0f))
                continue;
            ++playing;
            ASSERT_NE (reverb.getEngineResponse (i), nullptr) << "engine " << i;
            EXPECT_EQ (reverb.getEngineResponse (i)->getPreparedBlockSize(), zufx::Convolution2::engineBlockSize);
            EXPECT_EQ (reverb.getEngineResponse (i)->getPreparedSampleRate(), rate);
        }
        // Without this count the check would pass when no engine plays, as the loop would then
        // skip every one.
        EXPECT_GT (playing, 0);
    };
    prepare (*pro);
    expectPlayedEnginesHaveTheirs();
    // Moving the decay changes which engines play. The check follows straight after each change,
    // so a newly needed engine must have its response by the time the knob call returns.
    for (const auto decay : {0.0f, 0.35f, 1.0f})
    {
        SCOPED_TRACE (decay);
        setHost ("reverb_decay_time", decay);
        expectPlayedEnginesHaveTheirs();
    }
}
} // namespace kelotest::spacemodule
