/*
 * Checks the host-facing parameters against literal tables: order, IDs, ranges, defaults, texts
 * and parsing, then the delay rates and the mode lists behind the choice parameters. The last
 * tests cover saved states, where choices are stored by name and states without a plugin version
 * hold older mode numbers that have to be translated. Hosts and saved sessions depend on these
 * values, so a changed expectation here means a changed contract with them.
 */
#include "ProFixture.h"

#include "dsp/ParameterBuilders.h"

#include <cmath>

namespace kelotest
{
namespace
{
// Selects which JUCE parameter class a row must have and whether its interval and skew are
// checked.
enum Kind
{
    isFloat,
    isBool,
    isChoice
};

// A plain value, not a normalised one, and the text the parameter must show for it.
struct TextCase
{
    float value;
    const char* text;
};

// A typed text and the plain value that must come out, after clamping to the range.
struct ParseCase
{
    const char* text;
    float value;
};

// One expected host parameter. The position of a row in the table is the parameter's index in the
// processor.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    // A skew of 0 means that the range has no plain skew factor to compare, as with the de-esser
    // frequency, whose mapping has its own test.
    float start, end, skew, defaultValue; // choices: default index; bools: 0 or 1
    const char* label;
    bool meta;
    std::vector<TextCase> texts;
    std::vector<ParseCase> parses;
};

// The table is built once, on the first call, and returned by reference, so callers can keep the
// reference.
const std::vector<ParameterRow>& hostParameterTable()
{
    // The end is +12 dB as a gain, 10 to the power 12/20. The skew is ln 0.5 / ln (1 / 3.981072),
    // which puts unity gain, 0 dB, exactly at half of the knob's travel.
    constexpr float gainEnd = 3.981072f, gainSkew = 0.5017167f;
    // Several texts pin edge cases: small negative values show as "0.0" or "0" without a minus
    // sign, a gain of 0.000001 (-120 dB) shows as "-100", and 0.125 shows as "12" because ties go
    // to the even number. Among the parses, numbers outside the range are clamped, so "-20" on a
    // trim gives -12 and "10" on the comp colour gives 0.5, while text that is no readable number
    // gives 0.
    static const std::vector<ParameterRow> rows{
        {"globalEnable", "Global Enable", isBool, 0, 1, 1, 1, "", false, {}, {}},
        {"solo", "Solo Module", isChoice, 0, 4, 1, 0, "", false, {{3, "Space"}}, {}},
        {"input_gain", "Input Gain", isFloat, 0, gainEnd, gainSkew, 1, "dB", false, {{0.0f, "-\xe2\x88\x9e"}, {1.0f, "0.0"}, {gainEnd, "+12"}, {0.5f, "-6.0"}, {0.000001f, "-100"}}, {{"-inf", 0.0f}, {"-INF", 0.0f}, {" -Inf dB", 0.0f}, {"-\xe2\x88\x9e", 0.0f}, {"+6", 1.9952623f}, {"-120", 0.0f}, {"0", 1.0f}}},
        {"output_gain", "Output Gain", isFloat, 0, gainEnd, gainSkew, 1, "dB", false, {{1.0f, "0.0"}}, {{"-6", 0.5011872f}}},
        {"dyn_enable", "Dynamics Enable", isBool, 0, 1, 1, 1, "", false, {}, {}},
        {"dyn_mode", "Dynamics mode", isChoice, 0, 6, 1, 0, "", false, {{4, "VOX BUS"}}, {}},
        {"dyn_gate", "Gate", isFloat, 0, 1, 1, 0, "%", false, {{0.5f, "50"}, {0.125f, "12"}}, {{"25", 0.25f}, {"25%", 0.25f}, {"abc", 0.0f}, {"50e4294967295", 0.0f}, {"7e-4294967295", 0.0f}}},
        {"dyn_comp", "Comp", isFloat, 0, 1, 1, 0, "%", false, {{1.0f, "100"}}, {{"40", 0.4f}}},
        {"dyn_comp_color", "Comp color", isFloat, 0.5f, 2, 1, 1, "%", false, {{2.0f, "200"}, {1.0f, "100"}}, {{"150", 1.5f}, {"10", 0.5f}}},
        {"dyn_trim", "Dynamics trim", isFloat, -12, 12, 1, 0, "dB", false, {{-0.004f, "0.0"}, {0.0f, "0.0"}, {1.5f, "+1.5"}, {-12.0f, "-12"}, {12.0f, "+12"}}, {{"3.5", 3.5f}, {"-20", -12.0f}}},
        {"tone_enable", "Tone enable", isBool, 0, 1, 1, 1, "", false, {}, {}},
        {"tone_mode", "Tone mode", isChoice, 0, 6, 1, 0, "", false, {{3, "BRIT CLEAN"}}, {}},
        {"tone_low", "Tone Low", isFloat, -1, 1, 1, 0, "%", false, {{-0.004f, "0"}, {-0.016f, "-2"}, {-0.013f, "-1"}, {0.5f, "+50"}, {-1.0f, "-100"}}, {{"-50", -0.5f}}},
        {"tone_mid", "Tone Mid", isFloat, -1, 1, 1, 0, "%", false, {{0.25f, "+25"}}, {}},
        {"tone_high", "Tone High", isFloat, -1, 1, 1, 0, "%", false, {}, {}},
        {"tone_low_freq", "Tone Low Freq", isFloat, -1, 1, 1, 0, "%", false, {}, {}},
        {"tone_mid_freq", "Tone Mid Freq", isFloat, -1, 1, 1, 0, "%", false, {}, {}},
        {"tone_high_freq", "Tone High Freq", isFloat, -1, 1, 1, 0, "%", false, {{0.004f, "0"}}, {}},
        {"tone_lpf", "LPF Freq", isFloat, 0, 1, 1, 1, "%", true, {{1.0f, "100"}}, {}},
        {"tone_hpf", "HPF Freq", isFloat, 0, 1, 1, 0, "%", true, {}, {}},
        {"tone_lpf_hpf_position", "Filter Routing", isChoice, 0, 1, 1, 0, "", false, {{1, "Post"}}, {}},
        {"tone_trim", "Tone trim", isFloat, -12, 12, 1, 0, "dB", false, {}, {}},
        {"tone_exciter_gain", "Air Amount", isFloat, 0, 1, 1, 0, "%", false, {}, {}},
        {"deesser_amount", "De-Esser Amount", isFloat, 0, 1, 1, 0, "%", false, {}, {}},
        {"deesser_freq", "De-Esser Frequency", isFloat, 1, 10, 0, 5.2f, "kHz", false, {{1.0f, "1.0"}, {10.0f, "10"}, {5.2f, "5.2"}}, {{"2", 2.0f}}},
        {"space_enable", "Space enable", isBool, 0, 1, 1, 1, "", false, {}, {}},
        {"space_mode", "Space mode", isChoice, 0, 13, 1, 0, "", true, {{13, "MASSIVE"}}, {}},
        {"reverb_decay_time", "Reverb decay time", isFloat, 0, 1, 1, 0.8f, "%", false, {{0.8f, "80"}}, {}},
        {"space_tone", "Space Tone", isFloat, -1, 1, 1, 0, "%", false, {}, {}},
        {"reverb_duck", "Reverb Duck Amount", isFloat, 0, 1, 1, 0, "%", false, {}, {}},
        {"space_reverb_level", "Space Reverb Level", isFloat, 0, 1, 1, 0, "%", false, {}, {}},
        {"delay_rate", "Delay Rate", isChoice, 0, 12, 1, 4, "", false, {{4, "1/8"}, {8, "1/4d"}}, {}},
        {"delay_mode", "Delay Mode", isChoice, 0, 1, 1, 1, "", false, {{0, "Mono"}, {1, "Ping-Pong"}}, {}},
        {"delay_duck", "Delay Duck Amount", isFloat, 0, 1, 1, 0, "%", false, {}, {}},
        {"space_delay_level", "Space Delay Level", isFloat, 0, 1, 1, 0, "%", false, {}, {}},
        {"space_trim", "Space trim", isFloat, -12, 12, 1, 0, "dB", false, {}, {}},
        {"space_post", "Space Post", isBool, 0, 1, 1, 1, "", false, {}, {}},
        {"sfx_enable", "SFX enable", isBool, 0, 1, 1, 1, "", false, {}, {}},
        {"sfx_mode", "SFX mode", isChoice, 0, 10, 1, 0, "", false, {{10, "TELEPHONE"}}, {}},
        {"sfx_control", "SFX Knob", isFloat, 0, 1, 1, 0, "%", false, {}, {}},
        {"sfx_trim", "SFX trim", isFloat, -12, 12, 1, 0, "dB", false, {}, {}},
        {"airMode", "Air Mode", isChoice, 0, 1, 1, 0, "", false, {{1, "Vintage"}}, {}},
        {"enhance", "Enhance", isFloat, 0, 1, 1, 0, "%", false, {}, {}},
    };
    return rows;
}

using ParameterLayout = ProFixture;
} // namespace

// Goes through the table by index, so an inserted or moved parameter shows up as a chain of
// mismatched IDs from that place on.
TEST_F (ParameterLayout, HostParametersInOrderWithRangesDefaultsTextsAndParsing)
{
    const auto& rows = hostParameterTable();
    const auto& parameters = pro->getParameters();
    // Guards the table itself: a row dropped from it would otherwise go unnoticed, as the loop
    // runs over the rows.
    ASSERT_EQ (rows.size(), 43u);
    // The base appends the host's own bypass after the product's parameters.
    ASSERT_GE (parameters.size(), 43);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        // JUCE uses the version hint to order the parameters of an Audio Unit, so a hint must not
        // change once a parameter is in use.
        EXPECT_EQ (p->getVersionHint(), juce::String (row.id) == "airMode" ? 2 : 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->isMetaParameter(), row.meta);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getLabel(), row.label);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FALSE (range.symmetricSkew);

        switch (row.kind)
        {
            case isFloat:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                // An interval of 0 means that values are not snapped to steps.
                EXPECT_EQ (range.interval, 0.0f);
                if (row.skew > 0.0f)
                {
                    EXPECT_NEAR (range.skew, row.skew, 1.0e-6f);
                }
                break;
            case isBool:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
            case isChoice:
                ASSERT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
                break;
        }

        // JUCE holds defaults normalised from 0 to 1, so they are converted back to plain values.
        // For a choice the plain value is the index.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1.0e-5f);
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), row.defaultValue, 1.0e-5f) << "a new instance starts at the default";

        // getText takes a normalised value, so each case goes through the range first. The
        // expected texts are whole although the length asked for is 1, so a text cut to that
        // length would fail.
        for (const auto& c : row.texts)
            EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 1), juce::String (juce::CharPointer_UTF8 (c.text))) << "value " << c.value;
        // Parsing returns a normalised value too. Converting it back shows the clamped plain
        // value: "-120" on the input gain becomes 0 and "+6" becomes about 1.995.
        for (const auto& c : row.parses)
            EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (juce::CharPointer_UTF8 (c.text))), c.value, 1.0e-5f) << "text " << c.text;
    }
}

// Calls the text functions with exact ties, where rounding half away from zero and rounding half
// to even can differ.
TEST_F (ParameterLayout, SignedPercentRoundsTiesToEven)
{
    // The host's normalised round trip blurs -0.015, so the text function is asked directly.
    EXPECT_EQ (zufx::signedPercentToIntegerText (-0.015f, 8), "-2");
    // 2.5 percent goes to the even 2; rounding half up would give "+3".
    EXPECT_EQ (zufx::signedPercentToIntegerText (0.025f, 8), "+2");
    // 12.5 percent gives 12 for the same reason, where half up would give 13.
    EXPECT_EQ (zufx::percentToIntegerText (0.125f, 8), "12");
}

TEST_F (ParameterLayout, DeEsserFrequencyKnobTravelIsLogarithmic)
{
    auto& p = host ("deesser_freq");
    EXPECT_NEAR (p.convertTo0to1 (5.2f), std::log (5.2f) / std::log (10.0f), 1.0e-5f);
    EXPECT_NEAR (p.convertTo0to1 (5.2f), 0.716f, 0.001f);
    // Half travel is the geometric middle, the square root of 10 or about 3.16 kHz, not the linear
    // middle of 5.5.
    EXPECT_NEAR (p.convertFrom0to1 (0.5f), std::sqrt (10.0f), 1.0e-4f);
}

// Lengths are counted in sixteenths. A "t" rate is two thirds of the plain note and a "d" rate one
// and a half times it: 1/4 is 4, so 1/4t is 2.667 and 1/4d is 6.
TEST_F (ParameterLayout, ThirteenDelayRatesWithTheirLengths)
{
    const std::vector<std::pair<const char*, float>> expected{
        {"1/16t", 0.6666667f}, {"1/16", 1.0f}, {"1/16d", 1.5f}, {"1/8t", 1.3333334f}, {"1/8", 2.0f}, {"1/8d", 3.0f}, {"1/4t", 2.6666667f}, {"1/4", 4.0f}, {"1/4d", 6.0f}, {"1/2t", 5.3333335f}, {"1/2", 8.0f}, {"1/2d", 12.0f}, {"1/1", 16.0f}};
    // Names and lengths are parallel lists read with the same index, so both sizes have to be
    // right before the loop.
    ASSERT_EQ (pro->delayRateNames.size(), 13);
    ASSERT_EQ (pro->delayRateLengths.size(), 13);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&host ("delay_rate"));
    ASSERT_NE (choice, nullptr);
    // The host's choice index is also the index into the lengths, which holds only while both use
    // the same names in the same order.
    EXPECT_EQ (choice->choices, pro->delayRateNames);
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ (pro->delayRateNames[i], expected[(size_t) i].first);
        EXPECT_FLOAT_EQ (pro->delayRateLengths[i], expected[(size_t) i].second) << expected[(size_t) i].first;
    }
}

// Ties three things together for each mode: the text the host shows, the preset it names and the
// number that older states used for it.
TEST_F (ParameterLayout, ModeListsAreTheChoicesOfTheModeParameters)
{
    struct Expected
    {
        const char* parameterId;
        // The position in the list is the current choice index. A legacy number of -1 marks a mode
        // that older states have no number for.
        std::vector<std::tuple<const char*, const char*, int, int>> modes; // display, preset, icon, legacy
    };
    const std::vector<Expected> lists{
        {"dyn_mode", {{"OPTO + FET", "Opto-fet", 0, 0}, {"SMOOTH", "Smooth", 4, 1}, {"VCA + FET", "Vca-fet", 1, 2}, {"MOBIUS", "KeloPro_Dyn_Mobius", 5, -1}, {"VOX BUS", "Voxbus", 3, 3}, {"TUBE + FET", "Tube-fet", 2, 4}, {"FET", "KeloPro_Dyn_FET", 6, -1}}},
        {"tone_mode", {{"MODERN", "Modern", 0, 0}, {"CLEAR", "Clear", 1, 1}, {"VINTAGE", "Vintage", 2, 2}, {"BRIT CLEAN", "KeloPro_Tone_BritClean", 6, -1}, {"VINTAGE TUBE", "KeloPro_Tone_VintageTube", 5, -1}, {"NYC", "NYC", 3, 3}, {"SHAPER", "Shaper", 4, 4}}},
        {"space_mode", {{"DARK HALL", "DarkHall", 0, 0}, {"PLATE", "Plate", 1, 1}, {"LARGE ROOM", "KeloPro_Space_LargeRoom", 11, -1}, {"VIBRANT", "Vibrant", 9, 2}, {"DIGITAL", "Digital", 2, 3}, {"ROOM", "Room", 3, 4}, {"CHAMBER", "Chamber", 6, 5}, {"SHORT PLATE", "ShortPlate", 4, 6}, {"CRYSTAL", "Crystal", 8, 7}, {"BRIGHT HALL", "BrightHall", 7, 8}, {"INFINIVERB", "Infiniverb", 5, 9}, {"RETRO", "KeloPro_Space_Retro", 13, -1}, {"AMBIANCE", "KeloPro_Space_Ambiance", 10, -1}, {"MASSIVE", "KeloPro_Space_Massive", 12, -1}}},
        {"sfx_mode", {{"PITCH WIDENER", "PitchWidener", 4, 0}, {"CHORUS", "Chorus", 1, 1}, {"TAPE SAT", "TapeSat", 5, 2}, {"MEGA MOD", "MegaMod", 6, 3}, {"PHASER", "Phaser", 2, 4}, {"UNISON", "Unison", 7, 5}, {"AMP", "Amp", 3, 6}, {"ANALOG XL", "KeloPro_SFX_AnalogXL", 8, -1}, {"TUBE XL", "KeloPro_SFX_TubeXL", 10, -1}, {"TAPE XL", "KeloPro_SFX_TapeXL", 9, -1}, {"TELEPHONE", "Telephone", 0, 7}}},
    };

    const auto& presets = pro->getBackgroundPresets();
    // The index also picks the processor's mode list, so the rows above must keep the order
    // dynamics, tone, space, SFX.
    for (size_t m = 0; m < lists.size(); ++m)
    {
        SCOPED_TRACE (lists[m].parameterId);
        const auto& list = pro->modeLists[m];
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&host (lists[m].parameterId));
        ASSERT_NE (choice, nullptr);
        // The loop indexes both the expected modes and the host's choices, so differing sizes end
        // the test first.
        ASSERT_EQ ((size_t) list.size(), lists[m].modes.size());
        ASSERT_EQ ((size_t) choice->choices.size(), lists[m].modes.size());
        for (int i = 0; i < list.size(); ++i)
        {
            const auto& [display, preset, icon, legacy] = lists[m].modes[(size_t) i];
            EXPECT_EQ (list[i].displayName, display);
            EXPECT_EQ (choice->choices[i], display);
            EXPECT_EQ (list[i].presetName, preset);
            EXPECT_EQ (list[i].iconIndex, icon);
            EXPECT_EQ (list[i].legacyIndex, legacy);
            // A mode refers to its preset by name only, so the name is looked up among the
            // embedded presets here.
            EXPECT_TRUE (presets.find (preset) != presets.end()) << "no embedded preset " << preset;
        }
    }
}

// An old number is matched against the legacy numbers of the modes, and the index of the match is
// the result. For dynamics "3" finds VOX BUS at index 4 and "4" finds TUBE + FET at index 5.
TEST_F (ParameterLayout, LegacyModeIndicesOfOldStatesMapToCurrentModes)
{
    struct Case
    {
        const char* id;
        const char* stored;
        const char* expected;
    };
    // "2.6" is rounded to 3 before the lookup and so gives "4". Dynamics "5" matches no legacy
    // number and comes back unchanged. "solo" has no mode list, so its "3" stays "3".
    const std::vector<Case> cases{
        {"dyn_mode", "0", "0"},
        {"dyn_mode", "1", "1"},
        {"dyn_mode", "2", "2"},
        {"dyn_mode", "3", "4"},
        {"dyn_mode", "4", "5"},
        {"dyn_mode", "5", "5"},
        {"dyn_mode", "2.6", "4"},
        // Text that is no number is passed on, for the state's check to refuse.
        {"dyn_mode", "junk", "junk"},
        {"dyn_mode", "3e-99999999999", "3e-99999999999"},
        {"tone_mode", "3", "5"},
        {"tone_mode", "4", "6"},
        {"tone_mode", "2", "2"},
        {"space_mode", "0", "0"},
        {"space_mode", "1", "1"},
        {"space_mode", "2", "3"},
        {"space_mode", "3", "4"},
        {"space_mode", "4", "5"},
        {"space_mode", "5", "6"},
        {"space_mode", "6", "7"},
        {"space_mode", "7", "8"},
        {"space_mode", "8", "9"},
        {"space_mode", "9", "10"},
        {"sfx_mode", "0", "0"},
        {"sfx_mode", "5", "5"},
        {"sfx_mode", "6", "6"},
        {"sfx_mode", "7", "10"},
        // -1 marks the modes old states cannot hold: no stored value selects them.
        {"dyn_mode", "-1", "-1"},
        {"tone_mode", "-1", "-1"},
        {"space_mode", "-0.6", "-0.6"},
        {"sfx_mode", "-1", "-1"},
        {"solo", "3", "3"},
    };
    for (const auto& c : cases)
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (&host (c.id));
        // The last argument is the state's plugin version; 0 stands for a state saved without one
        // and turns the legacy lookup on.
        EXPECT_EQ (pro->translatePresetValue (p, c.stored, false, 0), c.expected) << c.id << " " << c.stored;
    }

    // Versioned states store choices by name.
    auto* dynMode = dynamic_cast<juce::AudioProcessorParameterWithID*> (&host ("dyn_mode"));
    // With a version given, a name becomes its index and a number is left alone: "3" stays "3"
    // here, while without a version it becomes "4".
    EXPECT_EQ (pro->translatePresetValue (dynMode, "VOX BUS", false, 66816), "4");
    EXPECT_EQ (pro->translatePresetValue (dynMode, "3", false, 66816), "3");
}

// Saves a state, loads it into a second processor, then strips the version from copies of it to
// get states of the older kind.
TEST_F (ParameterLayout, StatesStoreChoicesByNameAndOldStatesLoadLegacyModes)
{
    // Both values differ from their defaults, 0 and 4, so finding them in the second processor
    // shows that they were really loaded.
    setHost ("dyn_mode", 4.0f);
    setHost ("delay_rate", 8.0f);
    const auto xml = pro->getStateAsXml (false);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "66816");

    // Returns the stored value of a parameter, or an empty string when the state has no entry with
    // that ID, which then fails the comparison.
    auto stored = [&xml] (const char* id)
    {
        for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == id)
                return e->getStringAttribute ("value");
        return juce::String();
    };
    EXPECT_EQ (stored ("dyn_mode"), "VOX BUS");
    EXPECT_EQ (stored ("delay_rate"), "1/4d");
    EXPECT_EQ (stored ("delay_mode"), "Ping-Pong");

    KeloProAudioProcessor restored;
    // The second processor is initialised before it is given a state, in the same order as in the
    // other tests of saved states.
    restored.init();
    restored.setStateFromXml (*xml, false);
    EXPECT_EQ (restored.getHostParameters().dynModeParam->getIndex(), 4);
    EXPECT_EQ (restored.getHostParameters().delayRateParam->getIndex(), 8);

    // The same state from before plugin versions: "3" meant VOX BUS. A mode the
    // number reader cannot read refuses the whole state.
    const std::pair<const char*, int> oldModes[] = {{"3", 4}, {"3e-99999999999", 1}, {"junk", 1}};
    for (const auto& [mode, index] : oldModes)
    {
        // Each case changes its own copy, so the saved state stays intact for the next one.
        auto old = std::make_unique<juce::XmlElement> (*xml);
        // Without this attribute the state counts as one from before plugin versions, and its mode
        // number goes through the legacy lookup.
        old->removeAttribute ("pluginVersion");
        for (auto* e : old->getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == "dyn_mode")
                e->setAttribute ("value", mode);
        auto& dynMode = *restored.getHostParameters().dynModeParam;
        // Puts the mode at index 1 before each load. A refused state has to leave it there, while
        // the accepted one moves it to 4, so the two outcomes cannot be confused.
        dynMode.setValueNotifyingHost (dynMode.convertTo0to1 (1.0f));
        // An expected index of 1 stands for refusal, so the expected return value is derived from
        // it: true for "3", false for the two unreadable texts.
        EXPECT_EQ (restored.setStateFromXml (*old, false), index != 1) << mode;
        EXPECT_EQ (dynMode.getIndex(), index) << mode;
    }
    // Runs the message loop while the second processor still exists, so that work queued by the
    // loads can be delivered to it.
    pumpMessages (5);
}
} // namespace kelotest
