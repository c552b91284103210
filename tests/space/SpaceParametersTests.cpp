/*
 * Checks what a host and its saved sessions rely on: parameter ids, order, ranges, defaults and
 * texts, the lists of rates and modes, and how stored states open. The expectations are literal
 * tables and are not derived from the processor, so a change of an id or a position shows up as a
 * failure. Values pass through the host parameters or through state chunks. The last test also
 * compares the node graph, to show that a restored state brings back the settings behind the
 * parameters.
 */
#include "SpaceFixture.h"

#include <cmath>
#include <random>

namespace kelotest
{
namespace
{
using SpaceParameters = SpaceFixture;

// One expected host parameter. Minimum, maximum and default are plain values, not normalised ones.
// A null defaultText leaves out the text check, as for the two gains.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* defaultText;
    const char* label;
};

// Host parameters in index order (the host's own bypass aside).
const std::vector<ParameterRow> parameterTable{
    {"globalEnable", "Global Enable", 0.0f, 1.0f, 1.0f, "On", ""},
    {"input_gain", "Input Gain", 0.0f, 3.981072f, 1.0f, nullptr, "dB"},
    {"output_gain", "Output Gain", 0.0f, 3.981072f, 1.0f, nullptr, "dB"},
    {"mode", "Mode", 0.0f, 13.0f, 0.0f, "DARK HALL", ""},
    {"reverb_decay_time", "Reverb decay time", 0.0f, 1.0f, 0.8f, "80", "%"},
    {"space_tone", "Space Tone", -1.0f, 1.0f, 0.0f, "0", "%"},
    {"reverb_duck", "Reverb Duck Amount", 0.0f, 1.0f, 0.0f, "0", "%"},
    {"space_reverb_level", "Space Reverb Level", 0.0f, 1.0f, 0.0f, "0", "%"},
    {"delay_rate", "Delay Rate", 0.0f, 12.0f, 4.0f, "1/8", ""},
    {"delay_mode", "Delay Mode", 0.0f, 1.0f, 1.0f, "Ping-Pong", ""},
    {"delay_duck", "Delay Duck Amount", 0.0f, 1.0f, 0.0f, "0", "%"},
    {"space_delay_level", "Space Delay Level", 0.0f, 1.0f, 0.0f, "0", "%"},
    {"dry_level", "Dry Level", 0.0f, 1.0f, 1.0f, "100", "%"},
};
} // namespace

// The position in the table is the position at the host, so reordering parameters fails even if
// each one is unchanged.
TEST_F (SpaceParameters, ThirteenHostParametersWithTheirNamesRangesDefaultsAndLabels)
{
    juce::Array<juce::RangedAudioParameter*> hostParameters;
    // The bypass parameter is left out by comparing pointers, wherever it stands in the list. A
    // parameter that is not a RangedAudioParameter enters as null and is caught by the ASSERT in
    // the loop below.
    for (auto* p : space->getParameters())
        if (p != space->getBypassParameter())
            hostParameters.add (dynamic_cast<juce::RangedAudioParameter*> (p));
    ASSERT_EQ (hostParameters.size(), (int) parameterTable.size());

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& row = parameterTable[i];
        auto* p = hostParameters[(int) i];
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (64), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_NEAR (p->getNormalisableRange().start, row.minimum, 1.0e-6f);
        // Gains are linear factors here too: the end of 3.981072 is 10^(12/20), or +12 dB. The
        // tolerance is wider than for the start because that figure is rounded.
        EXPECT_NEAR (p->getNormalisableRange().end, row.maximum, 1.0e-5f);
        // getDefaultValue and getValue are normalised, so both are converted before they are
        // compared with the table's plain values.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1.0e-6f);
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), row.defaultValue, 1.0e-6f) << "a new instance starts at the default";
        if (row.defaultText != nullptr)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        }
        EXPECT_EQ (p->getLabel(), row.label);
    }
}

// Unsigned knobs round to the nearest percent: 0.424 gives "42" and 0.006 gives "1". The tone knob
// carries a sign and has its own rule near the centre, where -0.009 gives "0" although rounding
// would make it -1.
TEST_F (SpaceParameters, PercentTextsBothWays)
{
    // Serves both directions: the first table goes from value to text, the second from text to
    // value.
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case toText[]{
        {"reverb_decay_time", 0.424f, "42"},
        {"reverb_decay_time", 0.0f, "0"},
        {"space_reverb_level", 1.0f, "100"},
        {"dry_level", 0.5f, "50"},
        {"dry_level", 0.006f, "1"},
        {"space_tone", 0.25f, "+25"},
        {"space_tone", -0.5f, "-50"},
        {"space_tone", 0.004f, "0"},  // below 1 % is plain 0, never "+0"
        {"space_tone", -0.009f, "0"}, // nor "-1" or "-0"
        {"space_tone", 1.0f, "+100"},
    };
    for (const auto& c : toText)
    {
        auto& p = host (c.id);
        // getText expects a normalised value, so the plain one is converted first: a tone of -0.5
        // goes in as 0.25 and must come out as "-50".
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 16), c.text) << c.id << " at " << c.value;
    }

    const Case fromText[]{
        {"reverb_duck", 0.45f, "45"},
        {"delay_duck", 1.0f, "100"},
        {"space_tone", -0.3f, "-30"},
        {"space_tone", 0.75f, "+75"},
        {"dry_level", 0.0f, "0"},
    };
    for (const auto& c : fromText)
    {
        auto& p = host (c.id);
        // getValueForText returns a normalised value, which is turned back into a plain one: "-30"
        // becomes 0.35 on the 0 to 1 scale and then -0.3.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.value, 1.0e-6f) << c.id << " from \"" << c.text << "\"";
    }
}

// The choices, delayRateNames and delayRateSixteenths are parallel lists, read with the same
// index, so they must agree in length and order. Lengths do not simply rise along the list: 1/16d
// is 1.5 sixteenths and stands before 1/8t with 1.333333.
TEST_F (SpaceParameters, DelayRatesAndModes)
{
    struct Rate
    {
        const char* text;
        float sixteenths;
    };
    const Rate rates[]{{"1/16t", 0.6666667f}, {"1/16", 1.0f}, {"1/16d", 1.5f}, {"1/8t", 1.333333f}, {"1/8", 2.0f}, {"1/8d", 3.0f}, {"1/4t", 2.666667f}, {"1/4", 4.0f}, {"1/4d", 6.0f}, {"1/2t", 5.333333f}, {"1/2", 8.0f}, {"1/2d", 12.0f}, {"1/1", 16.0f}};

    auto* rate = space->delayRateParameter;
    // Both sizes must match before the loop indexes the lists.
    ASSERT_EQ (rate->choices.size(), (int) std::size (rates));
    ASSERT_EQ (space->delayRateSixteenths.size(), (int) std::size (rates));
    for (int i = 0; i < (int) std::size (rates); ++i)
    {
        EXPECT_EQ (rate->choices[i], rates[i].text);
        EXPECT_EQ (space->delayRateNames[i], rates[i].text);
        EXPECT_NEAR (space->delayRateSixteenths[i], rates[i].sixteenths, 1.0e-6f) << rates[i].text;
    }
    EXPECT_EQ (rate->getIndex(), 4);
    EXPECT_EQ (rate->getCurrentChoiceName(), "1/8");

    EXPECT_EQ (space->delayModeParameter->choices.joinIntoString (","), "Mono,Ping-Pong");
    EXPECT_EQ (space->delayModeParameter->getCurrentChoiceName(), "Ping-Pong");
}

// Pins each mode to its position, its preset, its icon and its older number. These are separate
// numberings: VIBRANT stands at position 3 but has legacy index 2, because LARGE ROOM, which has
// none, comes before it. A legacyIndex of -1 marks a mode without an older number.
TEST_F (SpaceParameters, FourteenModesWithPresetsIconsAndLegacyIndices)
{
    struct Mode
    {
        const char* displayName;
        const char* presetName;
        int iconIndex, legacyIndex;
    };
    const Mode modes[]{
        {"DARK HALL", "DarkHall", 0, 0},
        {"PLATE", "Plate", 1, 1},
        {"LARGE ROOM", "KeloPro_Space_LargeRoom", 11, -1},
        {"VIBRANT", "Vibrant", 9, 2},
        {"DIGITAL", "Digital", 2, 3},
        {"ROOM", "Room", 3, 4},
        {"CHAMBER", "Chamber", 6, 5},
        {"SHORT PLATE", "ShortPlate", 4, 6},
        {"CRYSTAL", "Crystal", 8, 7},
        {"BRIGHT HALL", "BrightHall", 7, 8},
        {"INFINIVERB", "Infiniverb", 5, 9},
        {"RETRO", "KeloPro_Space_Retro", 13, -1},
        {"AMBIANCE", "KeloPro_Space_Ambiance", 10, -1},
        {"MASSIVE", "KeloPro_Space_Massive", 12, -1},
    };

    ASSERT_EQ (space->modeList.size(), (int) std::size (modes));
    ASSERT_EQ (space->modeParameter->choices.size(), (int) std::size (modes));
    for (int i = 0; i < (int) std::size (modes); ++i)
    {
        const auto& mode = space->modeList.getReference (i);
        SCOPED_TRACE (modes[i].displayName);
        EXPECT_EQ (mode.displayName, modes[i].displayName);
        EXPECT_EQ (mode.presetName, modes[i].presetName);
        EXPECT_EQ (mode.iconIndex, modes[i].iconIndex);
        EXPECT_EQ (mode.legacyIndex, modes[i].legacyIndex);
        EXPECT_EQ (space->modeParameter->choices[i], modes[i].displayName);
        EXPECT_NE (space->getBackgroundPresets().find (modes[i].presetName), space->getBackgroundPresets().end()) << "its preset is embedded";
    }
}

// A state without a pluginVersion attribute stores the mode as a legacy number, and a newer one
// stores its name. The number has to be translated: a stored "2" means VIBRANT, while position 2
// in today's list is LARGE ROOM.
TEST_F (SpaceParameters, StatesOfEveryVersionOpenOnTheirMode)
{
    struct Case
    {
        const char* pluginVersion; // nullptr: a state written before version 1
        const char* storedMode;
        const char* expected;
    };
    const Case cases[]{
        {nullptr, "2", "VIBRANT"},
        {nullptr, "9", "INFINIVERB"},
        {nullptr, "0", "DARK HALL"},
        {nullptr, "6", "SHORT PLATE"},
        {"66816", "ROOM", "ROOM"},
        {"66816", "MASSIVE", "MASSIVE"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedMode);
        // Gives every case the same starting point instead of the mode the case before has loaded.
        setHost ("mode", 13.0f); // somewhere else first
        juce::XmlElement state ("Kelo");
        state.setAttribute ("pluginName", "Kelo Space");
        if (c.pluginVersion != nullptr)
            state.setAttribute ("pluginVersion", c.pluginVersion);
        auto* entry = state.createNewChildElement ("PARAM");
        entry->setAttribute ("id", "mode");
        entry->setAttribute ("value", c.storedMode);

        juce::MemoryBlock chunk;
        // setStateInformation takes a binary chunk, so the XML is packed the way JUCE plug-ins
        // store it.
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        space->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (space->modeParameter->getCurrentChoiceName(), c.expected);
    }

    // A legacy number that no mode had is passed on as it is: "11" reads as position 11.
    EXPECT_EQ (space->translatePresetValue (space->modeParameter, "11", false, 0), "11");
    // Legacy number 2 belongs to VIBRANT, which stands at position 3, so the result is "3",
    // returned as text.
    EXPECT_EQ (space->translatePresetValue (space->modeParameter, "2", false, 0), "3");
}
} // namespace kelotest

namespace kelotest
{
// Sets the parameters at random, saves the state, loads it into a second processor and compares
// the two, first by parameters and then by nodes.
TEST_F (SpaceParameters, StateRoundTripRestoresEveryParameterAndTheSound)
{
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : space->getParameters())
        if (p != space->getBypassParameter())
            p->setValueNotifyingHost (unit (rng));

    juce::MemoryBlock state;
    space->getStateInformation (state);
    // A separate instance that starts from its defaults, so values that match the random ones must
    // have come through the state.
    KeloSpaceAudioProcessor restored;
    restored.init();
    restored.setStateInformation (state.getData(), (int) state.getSize());

    const auto& a = space->getParameters();
    const auto& b = restored.getParameters();
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        // Raw values are compared for continuous parameters only. A stepped one may have been
        // given a random value between two steps and need not return with the same raw number, so
        // its text decides.
        if (a[i]->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps())
        {
            EXPECT_NEAR (a[i]->getValue(), b[i]->getValue(), 1.0e-5f) << a[i]->getName (64);
        }
        EXPECT_EQ (a[i]->getCurrentValueAsText(), b[i]->getCurrentValueAsText()) << a[i]->getName (64);
    }
    // Equal parameters do not prove equal nodes, since a mode also loads a preset into the graph.
    // Comparing the snapshots covers those settings too.
    EXPECT_EQ (snapshot (space->mainGraph), snapshot (restored.mainGraph)) << "every node set alike";
}
} // namespace kelotest
