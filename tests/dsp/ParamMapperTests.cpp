/*
 * Tests a mapper that turns one control parameter into values for a list of target parameters,
 * through ranges, skews, floors and ceilings that are parameters themselves. A change of the
 * control or of a mapper parameter runs a mapping pass that writes the targets and notifies their
 * listeners. The tests follow this path forwards, backwards through controlValueForTarget, through
 * presets, and through the quiet route in which an owner sets the control, calls mapControl and
 * later announceControl. The control and the targets are declared before the mapper, so they
 * outlive it.
 */
#include "dsp/ParamMapper.h"
#include "dsp/ParameterBuilders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <utility>
#include <vector>

namespace parammapper
{
namespace
{
using zufx::ParamMapper;

/** A named processor that only owns parameters for a mapper to drive. */
class TargetProcessor : public zufx::Processor
{
public:
    // release() passes ownership on to addParameter, so the raw pointers kept here stay valid as
    // long as the processor. The mix runs from 0 to 1, which makes its plain and normalised values
    // equal and lets tests compare getValue directly.
    explicit TargetProcessor (const juce::String& nodeName)
        : Processor (1, 1)
    {
        setName (nodeName);
        cutoff = zufx::makeFrequencyParameter ({"cutoff", 1}, "Cutoff", 1000.0f).release();
        addParameter (cutoff);
        gain = zufx::makeGainParameter ({"gain", 1}, "Gain", 0.0f, 15.848933f, 1.0f, zufx::makeGainAttributes()).release();
        addParameter (gain);
        mix = new juce::AudioParameterFloat ({"mix", 1}, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
        addParameter (mix);
    }

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void reset() override {}

    juce::RangedAudioParameter* cutoff = nullptr;
    juce::RangedAudioParameter* gain = nullptr;
    juce::RangedAudioParameter* mix = nullptr;
};

/** Counts the notifications a parameter sends, as a processor's parameterValueChanged would see them. */
struct NotificationCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float value) override
    {
        ++count;
        last = value;
    }
    void parameterGestureChanged (int, bool) override {}
    // Counts calls, not changes, so a rewrite with the same value is seen as well. The last value
    // starts at -1, outside the normalised range, so it cannot pass for a real notification.
    int count = 0;
    float last = -1.0f;
};

struct AcceptAll : zufx::Processor::PresetLoadContext
{
    bool shouldLoadParameter (juce::AudioProcessorParameter*) override { return true; }
    std::unique_ptr<PresetLoadContext> createNestedContext() override { return nullptr; }
};

// Sets a parameter in its own units and notifies. As a skew of 1 is skipped, this cannot bring a
// changed skew back to 1; callers need a mapper whose skews still have their defaults, which is
// why the table tests build one for every case.
void setPlain (juce::RangedAudioParameter* p, float plainValue)
{
    // A skew of 1 set through its normalised value may come back a rounding off 1, which the
    // curves take as a real skew; keep the exact default instead.
    if (plainValue == 1.0f && p->getParameterID().endsWith ("skew"))
        return;
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

float plain (juce::RangedAudioParameter* p)
{
    return p->convertFrom0to1 (p->getValue());
}

// JUCE makes the text and value overrides of AudioParameterFloat private; through the base class
// they can be called.
juce::RangedAudioParameter* asRanged (juce::AudioParameterFloat* p)
{
    return p;
}

/** A control knob from 0 to 10 driving one target, the "mix" of a processor. */
struct MapperFixture : ::testing::Test
{
    // Replaces the mapper, so all its range and skew parameters are back at their defaults. The
    // new one is built, and maps once, before the old one is destroyed.
    void make (int targetFlags, int bipolar = 0)
    {
        mapper = std::make_unique<ParamMapper> (control.get(),
                                                juce::Array<ParamMapper::TargetParam>{{&target, target.mix, targetFlags}},
                                                bipolar);
    }

    // The reference points into the present mapper and must be fetched again after make().
    const ParamMapper::MappedTarget& entry() const { return mapper->getTargets().getReference (0); }
    // The plain id "skew" finds the global one, since a target's own skew carries its prefix.
    juce::RangedAudioParameter* globalSkew() const { return mapper->findParameter ("skew"); }

    std::unique_ptr<juce::AudioParameterFloat> control = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"knob", 1}, "Knob", juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f);
    TargetProcessor target{"mixer"};
    std::unique_ptr<ParamMapper> mapper;
};
} // namespace

TEST (ParamMapperIds, PrefixesAreCutTo26Characters)
{
    // The prefix is processor, slash, parameter, slash. "deEsserSidechainFilter/cutoff/" has 30
    // characters, so the processor name loses its last 4. With an index the letters before the
    // bracket go: "gainParameter" and two slashes take 15, leaving 11 for "compASid[0]". When the
    // parameter alone is too long, the processor name goes entirely and the last 25 characters of
    // the parameter stay, with one slash.
    const struct
    {
        const char* processor;
        const char* parameter;
        const char* expected;
    } cases[] = {
        {"deEsserSidechainFilter", "cutoff", "deEsserSidechainFi/cutoff/"},
        {"deEsserCompressor", "threshold", "deEsserCompress/threshold/"},
        {"convolutionReverb", "decayTime", "convolutionReve/decayTime/"},
        {"reverbDuckComp", "pf_release", "reverbDuckComp/pf_release/"}, // exactly 26: kept whole
        {"compParamMapper", "gain", "compParamMapper/gain/"},
        {"compASideEQ[0]", "gainParameter", "compASid[0]/gainParameter/"},    // the index survives
        {"eq", "aVeryLongParameterIdentifier", "ryLongParameterIdentifier/"}, // eats into the id
    };

    for (const auto& c : cases)
    {
        const auto prefix = ParamMapper::makeIdPrefix (c.processor, c.parameter);
        EXPECT_EQ (prefix, c.expected) << c.processor << " " << c.parameter;
        EXPECT_LE (prefix.length(), ParamMapper::maximumIdPrefixLength);
    }
}

TEST (ParamMapperIds, ParametersInOrderWithNamesAndTexts)
{
    auto control = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"knob", 1}, "Knob", 0.0f, 1.0f, 0.5f);
    TargetProcessor filter ("deEsserSidechainFilter");
    TargetProcessor amp ("amp");
    ParamMapper mapper (control.get(),
                        {{&filter, filter.cutoff, ParamMapper::floorAndCeiling}, {&amp, amp.gain, 0}},
                        0);

    juce::StringArray ids, names;
    for (auto* p : mapper.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        ids.add (ranged->getParameterID());
        names.add (ranged->getName (1000));
    }

    // Presets find the parameters by these ids, so a changed id would lose stored values. Only the
    // target with floorAndCeiling gets a floor and a ceil, placed between its max and its skew.
    EXPECT_EQ (ids.joinIntoString (","),
               "enable,skew,deEsserSidechainFi/cutoff/min,deEsserSidechainFi/cutoff/max,deEsserSidechainFi/cutoff/floor,"
               "deEsserSidechainFi/cutoff/ceil,deEsserSidechainFi/cutoff/skew,amp/gain/min,amp/gain/max,amp/gain/skew");
    EXPECT_EQ (names[0], "Enable");
    EXPECT_EQ (names[1], "Global Skew");
    EXPECT_EQ (names[2], "deEsserSidechainFilter Cutoff Min");
    EXPECT_EQ (names[5], "deEsserSidechainFilter Cutoff Ceiling");
    EXPECT_EQ (names[6], "deEsserSidechainFilter Cutoff Skew");

    const auto& targets = mapper.getTargets();
    ASSERT_EQ (targets.size(), 2);
    EXPECT_NE (targets[0].floor, nullptr);
    EXPECT_EQ (targets[1].floor, nullptr);
    EXPECT_EQ (targets[1].ceil, nullptr);

    // Global skew: 0.25 .. 4 with 1 at the centre, three decimals.
    auto* skew = mapper.findParameter ("skew");
    EXPECT_NEAR (skew->convertFrom0to1 (0.5f), 1.0f, 1.0e-5f);
    EXPECT_FLOAT_EQ (skew->convertFrom0to1 (0.0f), 0.25f);
    EXPECT_FLOAT_EQ (skew->convertFrom0to1 (1.0f), 4.0f);
    EXPECT_EQ (skew->getCurrentValueAsText(), "1.000");

    // Range parameters read and write in the target's own units and label.
    auto* min = asRanged (targets[0].min);
    auto* max = asRanged (targets[1].max);
    EXPECT_EQ (min->getLabel(), "Hz");
    // A range parameter holds a normalised position on the target's own scale, not a frequency, so
    // 1600 Hz is converted by the cutoff before it is shown or compared.
    EXPECT_EQ (min->getText (filter.cutoff->convertTo0to1 (1600.0f), 100), "1.6k");
    EXPECT_NEAR (min->getValueForText ("1.6k"), filter.cutoff->convertTo0to1 (1600.0f), 1.0e-6f);
    EXPECT_EQ (max->getLabel(), "dB");
    // An untouched range spans the whole target: max stands at its top, a gain of 15.848933 or +24
    // dB, and min at a gain of 0.
    EXPECT_EQ (max->getCurrentValueAsText(), "+24.00");
    EXPECT_EQ (asRanged (targets[1].min)->getCurrentValueAsText(), zufx::minusInfinityText());
}

TEST_F (MapperFixture, Curves)
{
    enum
    {
        sym = ParamMapper::symmetricSkew,
        clamp = ParamMapper::floorAndCeiling,
        before = ParamMapper::skewBeforeRange
    };

    // The control 2.5 is the position 0.25. Linear, it gives 0.2 + 0.25 * 0.6 = 0.35. A skew s
    // raises the position to 1 / s, so 2 gives 0.5 and the result 0.5. With min above max the
    // curve is mirrored: the square root of 1 - 0.25 is 0.866, and 0.2 + 0.866 * 0.6 = 0.7196.
    // With skewBeforeRange the position is skewed first and then laid from min to max: 0.8 - 0.5 *
    // 0.6 = 0.5.
    const struct
    {
        const char* what;
        int flags, bipolar;
        // A symmetric skew bends the distance from the middle instead of the position. At 0.25
        // that distance is half of the way to the end; its square root is 0.7071, so the result is
        // 0.5 - 0.5 * 0.7071 = 0.1464. The middle stays at 0.5 whatever the skew. The bipolar
        // cases bend the global skew in the same way.
        float min, max, skew, globalSkew, control, expected;
    } cases[] = {
        {"linear", 0, 0, 0.2f, 0.8f, 1, 1, 2.5f, 0.35f},
        {"control ends", 0, 0, 0.2f, 0.8f, 1, 1, 10.0f, 0.8f},
        {"control beyond its range", 0, 0, 0.2f, 0.8f, 1, 1, 25.0f, 0.8f},
        {"target skew", 0, 0, 0.2f, 0.8f, 2, 1, 2.5f, 0.5f},
        {"global skew", 0, 0, 0.2f, 0.8f, 1, 2, 2.5f, 0.5f},
        {"global skew below 1", 0, 0, 0.2f, 0.8f, 1, 0.5f, 5.0f, 0.35f},
        {"reversed, control 0 gives min", 0, 0, 0.8f, 0.2f, 2, 1, 0.0f, 0.8f},
        {"reversed, control 1 gives max", 0, 0, 0.8f, 0.2f, 2, 1, 10.0f, 0.2f},
        {"reversed linear", 0, 0, 0.8f, 0.2f, 1, 1, 2.5f, 0.65f},
        {"reversed, curve mirrored", 0, 0, 0.8f, 0.2f, 2, 1, 2.5f, 0.7196152f},
        {"reversed, skew before range", before, 0, 0.8f, 0.2f, 2, 1, 2.5f, 0.5f},
        {"skew before range ignores symmetry", before | sym, 0, 0.2f, 0.8f, 2, 1, 2.5f, 0.5f},
        {"symmetric lower half", sym, 0, 0.0f, 1.0f, 2, 1, 2.5f, 0.1464466f},
        {"symmetric upper half", sym, 0, 0.0f, 1.0f, 2, 1, 7.5f, 0.8535534f},
        {"symmetric middle", sym, 0, 0.0f, 1.0f, 3, 1, 5.0f, 0.5f},
        {"symmetric reversed", sym, 0, 1.0f, 0.0f, 2, 1, 2.5f, 0.8535534f},
        {"bipolar middle ignores global skew", 0, 1, 0.0f, 1.0f, 1, 3, 5.0f, 0.5f},
        {"bipolar upper half", 0, 1, 0.0f, 1.0f, 1, 2, 7.5f, 0.8535534f},
        {"bipolar lower half", 0, 1, 0.0f, 1.0f, 1, 2, 2.5f, 0.1464466f},
        {"min equal to max, control 0", 0, 0, 0.3f, 0.3f, 2, 2, 0.0f, 0.3f},
        {"min equal to max, control 1", sym, 0, 0.3f, 0.3f, 2, 2, 10.0f, 0.3f},
        {"clamped to ceil given as floor", clamp, 0, 0.0f, 1.0f, 1, 1, 9.0f, 0.7f},
        {"clamped to floor given as ceil", clamp, 0, 0.0f, 1.0f, 1, 1, 1.0f, 0.3f},
        {"inside floor and ceiling", clamp, 0, 0.0f, 1.0f, 1, 1, 5.0f, 0.5f},
    };

    for (const auto& c : cases)
    {
        // The flags are fixed at construction, so each case needs its own mapper; entry() is taken
        // after it.
        make (c.flags, c.bipolar);
        const auto& t = entry();
        setPlain (t.min, c.min);
        setPlain (t.max, c.max);
        setPlain (t.skew, c.skew);
        setPlain (globalSkew(), c.globalSkew);
        // Both pointers are null unless the case asks for floorAndCeiling.
        if (t.floor != nullptr)
        {
            setPlain (t.floor, 0.7f); // floor above ceil: the clamp takes them in either order
            setPlain (t.ceil, 0.3f);
        }

        // mapValue takes the control in plain units and returns the target's normalised value
        // without writing it.
        EXPECT_NEAR (mapper->mapValue (c.control, t), c.expected, 2.0e-5f) << c.what;

        // The same case through the real route: the write notifies the mapper, which writes the
        // mix. It comes last, so the passes set off by the range writes above do not matter. A
        // control of 25 is limited to 10 by the conversion here, while mapValue above got it
        // unlimited.
        setPlain (control.get(), c.control);
        EXPECT_NEAR (target.mix->getValue(), c.expected, 2.0e-5f) << c.what << " (mapping pass)";
    }
}

TEST_F (MapperFixture, MappingPassRewritesTargetsWithNotification)
{
    setPlain (control.get(), 5.0f);
    make (0);
    EXPECT_NEAR (target.mix->getValue(), 0.5f, 1.0e-6f) << "mapped once at construction";

    // Added after construction, so the first mapping is not counted.
    NotificationCounter counter;
    target.mix->addListener (&counter);

    setPlain (control.get(), 2.0f);
    EXPECT_EQ (counter.count, 1);
    EXPECT_NEAR (counter.last, 0.2f, 1.0e-6f);

    // A change of any mapper parameter rewrites the target, even with an unchanged value.
    auto* enable = mapper->findParameter ("enable");
    // The mapper was already enabled, so this write changes nothing and still causes a pass.
    enable->setValueNotifyingHost (1.0f);
    EXPECT_EQ (counter.count, 2);
    // The control stands at 0.2 of its travel, so a max of 0.5 gives 0.1.
    setPlain (entry().max, 0.5f);
    EXPECT_EQ (counter.count, 3);
    EXPECT_NEAR (target.mix->getValue(), 0.1f, 1.0e-6f);

    // Disabled, the target keeps its value; enabling remaps at once.
    enable->setValueNotifyingHost (0.0f);
    // Read after switching off, so the counts below do not depend on what the switch itself does.
    const auto countWhenDisabled = counter.count;
    setPlain (control.get(), 10.0f);
    setPlain (entry().min, 0.25f);
    EXPECT_EQ (counter.count, countWhenDisabled);
    EXPECT_NEAR (target.mix->getValue(), 0.1f, 1.0e-6f);

    // The one pass picks up both writes made while disabled: the control at its end gives the max,
    // 0.5, whatever the new min.
    enable->setValueNotifyingHost (1.0f);
    EXPECT_EQ (counter.count, countWhenDisabled + 1);
    EXPECT_NEAR (target.mix->getValue(), 0.5f, 1.0e-6f);

    target.mix->removeListener (&counter);
}

TEST_F (MapperFixture, BackgroundPresetReshapesTargetByStoredIds)
{
    // The name matters: it forms the prefix "toneLowPass/cutoff/" that the stored ids must match.
    TargetProcessor filter ("toneLowPass");
    setPlain (control.get(), 10.0f);
    ParamMapper m (control.get(), {{&filter, filter.cutoff, 0}}, 0);
    EXPECT_NEAR (plain (filter.cutoff), 20000.0f, 1.0f);

    auto xml = juce::parseXML (R"(<Processor name="toneParamMapper">
                                    <Parameter id="skew" value="1.000"/>
                                    <Parameter id="toneLowPass/cutoff/min" value="200"/>
                                    <Parameter id="toneLowPass/cutoff/max" value="5.4k"/>
                                  </Processor>)");
    ASSERT_NE (xml, nullptr);
    AcceptAll context;
    // Values are stored as text in the target's units, so "5.4k" is 5400 Hz. With the control at
    // its top, the loaded max shows at once; the bottom then shows the min.
    m.loadPreset (*xml, context);

    EXPECT_NEAR (plain (filter.cutoff), 5400.0f, 1.0f);
    setPlain (control.get(), 0.0f);
    EXPECT_NEAR (plain (filter.cutoff), 200.0f, 0.1f);
}

TEST_F (MapperFixture, APresetWritingTheRangesMapsOnceAfterItsLastWrite)
{
    // Each write of the run would remap: once is enough, to the same value. The
    // target's own write after the mapper's run still wins.
    TargetProcessor filter ("toneLowPass");
    setPlain (control.get(), 5.0f);
    ParamMapper m (control.get(), {{&filter, filter.cutoff, 0}, {&filter, filter.mix, 0}}, 0);
    NotificationCounter cutoffHeard, mixHeard;
    filter.cutoff->addListener (&cutoffHeard);
    filter.mix->addListener (&mixHeard);

    auto xml = juce::parseXML (R"(<Preset>
                                    <Processor name="toneParamMapper">
                                      <Parameter id="skew" value="2.000"/>
                                      <Parameter id="toneLowPass/cutoff/min" value="200"/>
                                      <Parameter id="toneLowPass/cutoff/max" value="5.4k"/>
                                      <Parameter id="toneLowPass/cutoff/skew" value="0.500"/>
                                      <Parameter id="toneLowPass/mix/max" value="0.8"/>
                                    </Processor>
                                  </Preset>)");
    ASSERT_NE (xml, nullptr);
    AcceptAll context;
    zufx::Processor::PresetWrites writes;
    // Only collects the writes; applyPresetWrites below carries them out, which lets the test add
    // a foreign write in between.
    m.resolvePreset (*xml->getFirstChildElement(), context, writes);
    // The position is what counts: the mapper's run must be mapped before this write lands, and
    // nothing after it may map again. Otherwise the mix would not end at 0.25, and the cutoff
    // would be heard more than once.
    writes.insert (writes.end() - 1, {&filter, filter.mix, 0.25f}); // not the mapper's: ends its run
    zufx::Processor::applyPresetWrites (writes);

    // The preset holds five mapper parameters, so a pass for each would be heard five times.
    EXPECT_EQ (cutoffHeard.count, 1);
    EXPECT_EQ (mixHeard.count, 2) << "mapped once, then its own write";
    EXPECT_NEAR (filter.mix->getValue(), 0.25f, 1.0e-6f);
    const auto& cutoff = m.getTargets().getReference (0);
    EXPECT_NEAR (filter.cutoff->getValue(), m.mapValue (5.0f, cutoff), 1.0e-6f);
    EXPECT_NEAR (filter.cutoff->convertFrom0to1 (cutoff.max->get()), 5400.0f, 1.0f);

    // Outside a run every write maps at once, as before.
    cutoff.min->setValueNotifyingHost (filter.cutoff->convertTo0to1 (300.0f));
    EXPECT_EQ (cutoffHeard.count, 2);
    EXPECT_NEAR (filter.cutoff->getValue(), m.mapValue (5.0f, cutoff), 1.0e-6f);

    filter.cutoff->removeListener (&cutoffHeard);
    filter.mix->removeListener (&mixHeard);
}

TEST_F (MapperFixture, AnOwnersQuietWriteMapsNowAndIsAnnouncedLaterWithoutMapping)
{
    setPlain (control.get(), 2.0f);
    make (0);
    NotificationCounter mapped;
    target.mix->addListener (&mapped);

    // The owner writes the control without telling its listeners, then maps it.
    auto& knob = static_cast<juce::AudioProcessorParameter&> (*control);
    // setValue on the base class stores the value without calling listeners, so the mapper does
    // not hear it and mapControl has to be called.
    knob.setValue (0.7f);
    // Read back, since 0.7 passes through the 0 to 10 range and may return slightly rounded; the
    // list comparisons below are exact.
    const auto seven = knob.getValue();
    mapper->mapControl();
    EXPECT_NEAR (target.mix->getValue(), 0.7f, 1.0e-6f);
    EXPECT_EQ (mapped.count, 1);

    // The announcement maps nothing and can be told from a move; a move inside it, on
    // the same thread, is a move, and the last value told is the control's.
    struct Other : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override
        {
            // Recorded before the move, so the outer call stands ahead of the nested one in the
            // list.
            heard.push_back ({value, mapper->isAnnouncingControl()});
            // The flag is cleared before the write, which calls this same listener again;
            // otherwise the calls would not end.
            if (std::exchange (moveOnce, false))
                control->setValueNotifyingHost (0.5f);
        }
        void parameterGestureChanged (int, bool) override {}
        ParamMapper* mapper = nullptr;
        juce::AudioProcessorParameter* control = nullptr;
        bool moveOnce = false;
        std::vector<std::pair<float, bool>> heard;
    } other;
    other.mapper = mapper.get();
    other.control = &knob;
    control->addListener (&other);

    mapper->announceControl();
    EXPECT_EQ (mapped.count, 1);
    EXPECT_EQ (other.heard, (std::vector<std::pair<float, bool>>{{seven, true}}));
    EXPECT_FALSE (mapper->isAnnouncingControl());

    other.heard.clear();
    other.moveOnce = true;
    mapper->announceControl();
    // The announcement tells 0.7 and the listener moves the control to 0.5, heard as a move. As
    // the control no longer holds the value announced, a second announcement tells 0.5. The nested
    // move did map, so the target follows.
    EXPECT_EQ (other.heard, (std::vector<std::pair<float, bool>>{{seven, true}, {0.5f, false}, {0.5f, true}}));
    EXPECT_NEAR (target.mix->getValue(), 0.5f, 1.0e-6f);

    control->removeListener (&other);
    target.mix->removeListener (&mapped);
}

// The owner's quiet write lands while the targets are being written (another thread's,
// here a target's listener): the mapping goes round again, so the targets end on it.
TEST_F (MapperFixture, AControlMovedWhileItsTargetsAreWrittenIsMappedAgain)
{
    setPlain (control.get(), 2.0f);
    make (0);
    struct Mover : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            // Moves the control once, quietly, in the middle of a pass. The second pass finds the
            // flag cleared, so the control then rests and the mapping can end.
            if (std::exchange (moveOnce, false))
                control->setValue (0.8f);
        }
        void parameterGestureChanged (int, bool) override {}
        juce::AudioProcessorParameter* control = nullptr;
        bool moveOnce = true;
    } mover;
    auto& knob = static_cast<juce::AudioProcessorParameter&> (*control);
    mover.control = &knob;
    // Added after make(), so the mapping at construction does not use up the one move.
    target.mix->addListener (&mover);

    // The first pass writes 0.5, the listener then sets the control to 0.8, and the next pass
    // writes that. The flag checked below proves that the move took place.
    knob.setValue (0.5f);
    mapper->mapControl();
    EXPECT_FALSE (mover.moveOnce);
    EXPECT_NEAR (target.mix->getValue(), 0.8f, 1.0e-6f);

    target.mix->removeListener (&mover);
}

namespace
{
/** A control that reads NaN (a host's, kept by a parameter of JUCE's own kind) for
    its first reads, then a number: never the same twice in a row until then. */
struct RestlessControl : juce::AudioParameterFloat
{
    RestlessControl()
        : juce::AudioParameterFloat (juce::ParameterID{"knob", 1}, "Knob", juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f)
    {
    }
    // NaN is unequal to itself, so a loop that waits for two equal reads would not settle. The
    // number after 100000 reads lets such a loop end, and the test fails on its count instead of
    // hanging.
    float getValue() const override { return ++reads <= 100000 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; }
    // Mutable because getValue is const; the tests set it back to 0 before each count.
    mutable int reads = 0;
};
} // namespace

// A control that reads no number ends the mapping and the announcement within a few
// rounds, and leaves the targets as they were.
TEST (ParamMapperRounds, AControlReadingNaNEndsTheMappingAndMovesNoTarget)
{
    RestlessControl control;
    TargetProcessor target ("mixer");
    // Set quietly before the mapper exists, so that the mapping at construction is also shown to
    // leave the target alone.
    static_cast<juce::AudioProcessorParameter&> (*target.mix).setValue (0.25f);
    ParamMapper mapper (&control, {{&target, target.mix, 0}}, 0);
    NotificationCounter heard;
    control.addListener (&heard);

    control.reads = 0;
    mapper.mapControl();
    EXPECT_LE (control.reads, 10);
    EXPECT_EQ (target.mix->getValue(), 0.25f);

    // The bound is higher than for mapControl, as every round of announcing also brings a mapping
    // with reads of its own.
    control.reads = 0;
    mapper.announceControl(); // each round's announcement maps again (the control moved)
    EXPECT_LE (control.reads, 100);
    EXPECT_LE (heard.count, 4);
    EXPECT_EQ (target.mix->getValue(), 0.25f);

    control.removeListener (&heard);
}

TEST_F (MapperFixture, InverseMappingFindsTheControlValue)
{
    // Every case here has an inverse. A skew before the range and a range of zero width have none
    // and are left to the next test.
    const struct
    {
        const char* what;
        int flags, bipolar;
        float min, max, skew, globalSkew;
    } cases[] = {
        {"linear", 0, 0, 0.2f, 0.8f, 1, 1},
        {"skewed", 0, 0, 0.2f, 0.8f, 2.5f, 0.6f},
        {"reversed and skewed", 0, 0, 0.9f, 0.1f, 0.4f, 1.7f},
        {"symmetric", ParamMapper::symmetricSkew, 0, 0.0f, 1.0f, 3.0f, 1},
        {"symmetric reversed, bipolar", ParamMapper::symmetricSkew, 1, 0.7f, 0.2f, 0.5f, 2.0f},
        {"bipolar", 0, 1, 0.1f, 0.6f, 1.3f, 0.3f},
    };

    for (const auto& c : cases)
    {
        make (c.flags, c.bipolar);
        const auto& t = entry();
        setPlain (t.min, c.min);
        setPlain (t.max, c.max);
        setPlain (t.skew, c.skew);
        setPlain (globalSkew(), c.globalSkew);

        // The step of 0.625 is exact in binary, so the 17 points include the middle, 5, and the
        // end, 10, without drift.
        for (float x = 0.0f; x <= 10.0f; x += 0.625f)
        {
            // mapValue gives a normalised value while controlValueForTarget takes a plain one,
            // hence the conversion. In the linear case 2.5 maps to 0.35, and (0.35 - 0.2) / 0.6 =
            // 0.25 leads back to 2.5.
            const auto targetValue = target.mix->convertFrom0to1 (mapper->mapValue (x, t));
            EXPECT_NEAR (mapper->controlValueForTarget (t, targetValue), x, 2.0e-3f) << c.what << " at " << x;
        }
    }
}

TEST_F (MapperFixture, InverseMappingEdgeCases)
{
    make (ParamMapper::skewBeforeRange);
    const auto& t = entry();
    setPlain (t.min, 0.2f);
    setPlain (t.max, 0.8f);
    setPlain (t.skew, 2.0f);

    // A skew before the range cannot be inverted: the middle of the curve's travel.
    EXPECT_NEAR (mapper->controlValueForTarget (t, 0.75f), 5.0f, 1.0e-5f);
    // Forwards, a global skew of 2 takes the square root, so backwards the middle is squared: 0.5
    // * 0.5 = 0.25, or 2.5 on the control.
    setPlain (globalSkew(), 2.0f);
    EXPECT_NEAR (mapper->controlValueForTarget (t, 0.75f), 2.5f, 1.0e-5f) << "0.5 through the inverse global curve";

    // A range of zero width: the middle too.
    make (0);
    // make() has replaced the mapper that the reference above pointed into, so entry() is called
    // anew from here on.
    setPlain (entry().min, 0.4f);
    setPlain (entry().max, 0.4f);
    EXPECT_NEAR (mapper->controlValueForTarget (entry(), 0.9f), 5.0f, 1.0e-5f);

    // Values outside min .. max land on the nearer end of the control.
    make (0);
    setPlain (entry().min, 0.2f);
    setPlain (entry().max, 0.8f);
    // 0.95 lies at (0.95 - 0.2) / 0.6 = 1.25 of the range and is held at 1; 0.05 lies at -0.25 and
    // is held at 0.
    EXPECT_NEAR (mapper->controlValueForTarget (entry(), 0.95f), 10.0f, 1.0e-5f);
    EXPECT_NEAR (mapper->controlValueForTarget (entry(), 0.05f), 0.0f, 1.0e-5f);

    // The result is a legal control value.
    auto stepped = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"steps", 1}, "Steps",
                                                                juce::NormalisableRange<float> (0.0f, 10.0f, 1.0f), 0.0f);
    // The range is the full 0 to 1, so 0.44 asks for 4.4, which the control's step of 1 turns into
    // 4.
    ParamMapper m (stepped.get(), {{&target, target.mix, 0}}, 0);
    EXPECT_FLOAT_EQ (m.controlValueForTarget (m.getTargets().getReference (0), 0.44f), 4.0f);
}
} // namespace parammapper
