/*
 * Turns host parameters and checks what arrives at the DSP nodes: bypass and mute flags, filter
 * cutoffs, route gains and delay times. Most checks read a node straight after setHost without
 * pumping messages, so the node has to change within that call. Knob moves made by the plug-in
 * itself, latency reports and curve messages come later, and need pumpUntil or deliverPendingWork
 * first. The rows of a table share one plug-in instance, so a row starts from the state the row
 * before left and has to set each input it varies.
 */
#include "ProFixture.h"

#include "dsp/Compressor.h"
#include "dsp/Delay.h"
#include "dsp/DelayLine.h"
#include "dsp/Gain.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "support/PendingWork.h"

#include <cmath>

namespace kelotest
{
namespace
{
using Dispatch = ProFixture;

// Looks for the id "bypass" first and falls back to "paramBypass". The second result is
// dereferenced as it is, so the compressor must own one of the two. The reference points into the
// compressor and lives no longer than it does.
juce::RangedAudioParameter& compressorBypass (const zufx::Compressor* c)
{
    if (auto* own = c->findParameter ("bypass"))
        return *own;
    return *c->findParameter ("paramBypass");
}

// JUCE merges change messages that are sent before delivery, so several changes can give a single
// callback. The tests therefore ask for "none" or "at least one", not for an exact number.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F (Dispatch, SoloAndEnableTable)
{
    struct Row
    {
        int solo;
        bool dynOn, toneOn, spaceOn, sfxOn;
        // The de-esser has no switch of its own here: it follows Dynamics, including its solo, and
        // also drops out when its amount is 0.
        float deEsserAmount;
        bool dynBypassed, deEsserBypassed, toneBypassed, spaceMuted, sfxBypassed;
    };
    // A module runs when its own switch is on and solo is either 0 or its own number. Solo does
    // not override the switch: with solo 1 and Dynamics off, all five modules are silenced or
    // bypassed, as the second Dynamics row shows.
    const std::vector<Row> rows{
        // solo None: each module follows its own switch
        {0, true, true, true, true, 0.5f, false, false, false, false, false},
        {0, false, true, true, true, 0.5f, true, true, false, false, false},
        {0, true, false, false, false, 0.5f, false, false, true, true, true},
        {0, true, true, true, true, 0.0f, false, true, false, false, false},
        // solo Dynamics
        {1, true, true, true, true, 0.5f, false, false, true, true, true},
        {1, false, true, true, true, 0.5f, true, true, true, true, true},
        // solo Tone
        {2, true, true, true, true, 0.5f, true, true, false, true, true},
        {2, true, false, true, true, 0.5f, true, true, true, true, true},
        // solo Space, also with Space off
        {3, true, true, true, true, 0.5f, true, true, true, false, true},
        {3, true, true, false, true, 0.5f, true, true, true, true, true},
        // solo SFX
        {4, true, true, true, true, 0.5f, true, true, true, true, false},
        {4, true, true, true, false, 0.5f, true, true, true, true, true},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("solo " + juce::String (row.solo) + " dyn " + juce::String ((int) row.dynOn) + " tone " + juce::String ((int) row.toneOn) + " space " + juce::String ((int) row.spaceOn) + " sfx " + juce::String ((int) row.sfxOn) + " de-ess " + juce::String (row.deEsserAmount));
        // The checks come after all six inputs are set, so the states passed through on the way do
        // not matter. Leaving one out would let the previous row's value leak into this one.
        setHost ("deesser_amount", row.deEsserAmount);
        setHost ("dyn_enable", row.dynOn ? 1.0f : 0.0f);
        setHost ("tone_enable", row.toneOn ? 1.0f : 0.0f);
        setHost ("space_enable", row.spaceOn ? 1.0f : 0.0f);
        setHost ("sfx_enable", row.sfxOn ? 1.0f : 0.0f);
        setHost ("solo", (float) row.solo);

        EXPECT_EQ (isOn (pro->getDynamics().nodes().dynamicsGraph, "bypass"), row.dynBypassed);
        EXPECT_EQ (isOn (pro->getDeEsser().nodes().deEsserGraph, "bypass"), row.deEsserBypassed);
        EXPECT_EQ (isOn (pro->getTone().nodes().toneGraph, "bypass"), row.toneBypassed);
        EXPECT_EQ (isOn (pro->getSpace().nodes().spaceGraph, "mute"), row.spaceMuted);
        EXPECT_FALSE (isOn (pro->getSpace().nodes().spaceGraph, "bypass")) << "Space is muted, never bypassed";
        EXPECT_EQ (isOn (pro->getSfx().nodes().sfxGraph, "bypass"), row.sfxBypassed);

        // The tone frame filters follow the Tone column.
        setHost ("tone_hpf", 0.3f);
        // At 0.3 the high-pass knob is well inside its active range, so the filter's own reason
        // for bypass is gone and the Tone state alone decides. This relies on the filter position
        // still being "pre".
        EXPECT_EQ (isOn (pro->getToneFilters().nodes().tonePreHPF, "bypass"), row.toneBypassed);
        setHost ("tone_hpf", 0.0f);
    }
}

// The limit is inclusive: 0.0099 still bypasses, 0.01 already runs. A change of the comparison
// from "below" to "at or below" would fail the middle check.
TEST_F (Dispatch, AutomaticBypassesSwitchAtOnePercent)
{
    // Every module is built, so every target exists.
    const std::vector<std::pair<const char*, juce::AudioProcessorParameter*>> cases{
        {"deesser_amount", pro->getDeEsser().nodes().deEsserGraph->getBypassParameter()},
        {"dyn_comp", pro->getDynamics().nodes().compressorGraph->getBypassParameter()},
        {"enhance", pro->getSfx().nodes().multibandGraph->getBypassParameter()},
        {"reverb_duck", &compressorBypass (pro->getSpace().nodes().reverbDuckComp)},
        {"delay_duck", &compressorBypass (pro->getSpace().nodes().delayDuckComp)},
    };

    for (const auto& [id, target] : cases)
    {
        SCOPED_TRACE (id);
        ASSERT_NE (target, nullptr);
        // The order makes both directions count: the 0.01 step has to switch the target in, and
        // the final 0 has to switch it out again rather than find it bypassed from before.
        setHost (id, 0.0099f);
        EXPECT_GE (target->getValue(), 0.5f);
        setHost (id, 0.01f);
        EXPECT_LT (target->getValue(), 0.5f);
        setHost (id, 0.0f);
        EXPECT_GE (target->getValue(), 0.5f);
    }
}

TEST_F (Dispatch, ToneFilterRoutingFollowsKnobsAndPosition)
{
    struct Row
    {
        int position;
        float hpf, lpf;
        bool preHpfBypassed, postHpfBypassed, preLpfBypassed, postLpfBypassed, hpfDisplay, lpfDisplay;
    };
    // The high-pass is in from 0.01 upwards and the low-pass from 0.99 downwards; position 0 picks
    // the pre filter and 1 the post filter. Row four (1, 0.3, 0.7) therefore runs both post
    // filters and bypasses both pre filters. The display flags sit on the pre filters for either
    // position, so they are on in that row although those filters are bypassed.
    const std::vector<Row> rows{
        {0, 0.005f, 1.0f, true, true, true, true, false, false},
        {0, 0.01f, 0.99f, false, true, false, true, true, true},
        {0, 0.3f, 0.995f, false, true, true, true, true, false},
        {1, 0.3f, 0.7f, true, false, true, false, true, true},
        {1, 0.005f, 0.7f, true, true, true, false, false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("position " + juce::String (row.position) + " hpf " + juce::String (row.hpf) + " lpf " + juce::String (row.lpf));
        setHost ("tone_lpf_hpf_position", (float) row.position);
        setHost ("tone_lpf", row.lpf);
        setHost ("tone_hpf", row.hpf);
        // A pushed low-pass would make the expected flags meaningless, so the row stops here. The
        // closest pair in the table, 0.3 and 0.7, is about four octaves apart, far more than the
        // half octave that is enforced.
        ASSERT_NEAR (hostPlain ("tone_lpf"), row.lpf, 1.0e-6f) << "no separation push in this table";
        EXPECT_EQ (isOn (pro->getToneFilters().nodes().tonePreHPF, "bypass"), row.preHpfBypassed);
        EXPECT_EQ (isOn (pro->getToneFilters().nodes().tonePostHPF, "bypass"), row.postHpfBypassed);
        EXPECT_EQ (isOn (pro->getToneFilters().nodes().tonePreLPF, "bypass"), row.preLpfBypassed);
        EXPECT_EQ (isOn (pro->getToneFilters().nodes().tonePostLPF, "bypass"), row.postLpfBypassed);
        EXPECT_EQ (isOn (pro->getToneFilters().nodes().tonePreHPF, "display"), row.hpfDisplay);
        EXPECT_EQ (isOn (pro->getToneFilters().nodes().tonePreLPF, "display"), row.lpfDisplay);
    }

    // Tone off switches all four off; the display flags follow the knobs only.
    setHost ("tone_hpf", 0.3f);
    // The last row left position 1 and the low-pass at 0.7, so both post filters would run now if
    // Tone stayed on. That makes the switch the sole cause of the bypasses below.
    setHost ("tone_enable", 0.0f);
    for (auto* f : {pro->getToneFilters().nodes().tonePreHPF, pro->getToneFilters().nodes().tonePostHPF, pro->getToneFilters().nodes().tonePreLPF, pro->getToneFilters().nodes().tonePostLPF})
        EXPECT_TRUE (isOn (f, "bypass")) << f->getName();
    EXPECT_TRUE (isOn (pro->getToneFilters().nodes().tonePreHPF, "display"));
    EXPECT_TRUE (isOn (pro->getToneFilters().nodes().tonePreLPF, "display"));
}

TEST_F (Dispatch, CutoffSeparationPushesTheOtherKnobToHalfAnOctave)
{
    // With the mappers' full ranges a knob step of 1 spans log2(1000) octaves.
    const auto octavesPerUnit = std::log2 (1000.0f);
    // Works in log2 of the cutoff, so the difference of two results is their distance in octaves.
    auto cutoffOctaves = [] (const zufx::IIRFilter* f)
    { return std::log2 (plain (f, "cutoff")); };

    setHost ("tone_lpf", 0.5f);
    setHost ("tone_hpf", 0.4f);
    EXPECT_NEAR (hostPlain ("tone_lpf"), 0.5f, 1.0e-6f) << "a whole octave apart: nothing moves";

    // Counts what the low-pass knob tells its listeners, which separates the immediate move of the
    // filters from the later move of the knob.
    int lpfNotifications = 0;
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        explicit Listener (int& n)
            : count (n)
        {
        }
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int& count;
    } listener (lpfNotifications);
    host ("tone_lpf").addListener (&listener);

    // The high-pass knob moves to 0.4 octave below the low-pass: the low-pass moves up,
    // its filters at once, its knob afterwards on the message thread, never from
    // inside the high-pass knob's notification.
    const auto hpf = 0.5f - 0.4f / octavesPerUnit;
    // log2(1000) is about 9.966, so 0.4 octave is 0.0401 of knob travel and the high-pass goes to
    // 0.4599. Half an octave above that is 0.5100, where the low-pass should end up.
    setHost ("tone_hpf", hpf);
    EXPECT_NEAR (hostPlain ("tone_hpf"), hpf, 1.0e-6f);
    EXPECT_NEAR (cutoffOctaves (pro->getToneFilters().nodes().tonePreLPF) - cutoffOctaves (pro->getToneFilters().nodes().tonePreHPF), 0.5f, 1.0e-3f);
    // No message has been pumped yet, so a count above 0 here would mean the knob was moved from
    // inside the other knob's callback.
    EXPECT_EQ (lpfNotifications, 0);
    EXPECT_TRUE (pumpUntil ([&lpfNotifications]
                            { return lpfNotifications > 0; }));
    // Flushes whatever the knob move itself may have posted, so that a second, echoed notification
    // would show up in the count of exactly one below.
    deliverPendingWork();
    EXPECT_NEAR (hostPlain ("tone_lpf"), hpf + 0.5f / octavesPerUnit, 1.0e-4f);
    EXPECT_NEAR (cutoffOctaves (pro->getToneFilters().nodes().tonePreLPF) - cutoffOctaves (pro->getToneFilters().nodes().tonePreHPF), 0.5f, 1.0e-3f);
    EXPECT_EQ (lpfNotifications, 1);
    // The listener is a local object and has to be off the parameter before it goes away; the
    // steps below move this knob again.
    host ("tone_lpf").removeListener (&listener);

    // 0.49 octave or more: nothing moves.
    setHost ("tone_lpf", 0.8f);
    // 0.495 octave is under the half octave but over the 0.49 limit. The gap between the two keeps
    // a pair that a push left at half an octave, give or take rounding, from being pushed again.
    setHost ("tone_hpf", 0.8f - 0.495f / octavesPerUnit);
    EXPECT_NEAR (hostPlain ("tone_lpf"), 0.8f, 1.0e-6f);

    // The low-pass knob moves down onto the high-pass: the high-pass moves down.
    setHost ("tone_hpf", 0.6f);
    // The knobs cross here instead of just coming close: 0.55 is half an octave below 0.6. The
    // knob being turned keeps its place and the other gives way, to 0.55 - 0.0502 = 0.4998.
    setHost ("tone_lpf", 0.55f);
    EXPECT_NEAR (cutoffOctaves (pro->getToneFilters().nodes().tonePreLPF) - cutoffOctaves (pro->getToneFilters().nodes().tonePreHPF), 0.5f, 1.0e-3f);
    EXPECT_TRUE (pumpUntil ([this]
                            { return hostPlain ("tone_hpf") < 0.6f; }));
    EXPECT_NEAR (hostPlain ("tone_lpf"), 0.55f, 1.0e-6f);
    EXPECT_NEAR (hostPlain ("tone_hpf"), 0.55f - 0.5f / octavesPerUnit, 1.0e-4f);

    // A change of position alone never pushes.
    setHost ("tone_lpf_hpf_position", 1.0f);
    EXPECT_NEAR (hostPlain ("tone_lpf"), 0.55f, 1.0e-6f);
}

// The two routes are complementary: one gain is 1 while the other is 0, so Space is heard at one
// place in the chain.
TEST_F (Dispatch, SpaceRoutesFollowSpacePost)
{
    setHost ("space_post", 0.0f);
    EXPECT_FLOAT_EQ (plain (pro->getFrameNodes().spacePreRoute, "gain"), 1.0f);
    EXPECT_FLOAT_EQ (plain (pro->getFrameNodes().spacePostRoute, "gain"), 0.0f);
    setHost ("space_post", 1.0f);
    EXPECT_FLOAT_EQ (plain (pro->getFrameNodes().spacePreRoute, "gain"), 0.0f);
    EXPECT_FLOAT_EQ (plain (pro->getFrameNodes().spacePostRoute, "gain"), 1.0f);
}

TEST_F (Dispatch, GainsAndTrims)
{
    setHost ("input_gain", 0.5f);
    setHost ("output_gain", 2.0f);
    // Input and output gain are linear factors passed on unchanged, whereas the trims below are
    // decibels that have to be converted.
    EXPECT_NEAR (plain (pro->getFrameNodes().inputGain, "gain"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (plain (pro->getFrameNodes().outputGain, "gain"), 2.0f, 1.0e-5f);

    const std::vector<std::pair<const char*, const zufx::Gain*>> trims{
        {"dyn_trim", pro->getDynamics().nodes().dynamicsTrim}, {"tone_trim", pro->getTone().nodes().toneTrim}, {"space_trim", pro->getSpace().nodes().spaceTrim}, {"sfx_trim", pro->getSfx().nodes().sfxTrim}};
    for (const auto& [id, gain] : trims)
    {
        setHost (id, -12.0f);
        // 10^(-12/20) = 0.2512, and 10^(12/20) = 3.981 for the opposite end.
        EXPECT_NEAR (plain (gain, "gain"), 0.25118864f, 1.0e-6f) << id;
        setHost (id, 12.0f);
        EXPECT_NEAR (plain (gain, "gain"), 3.981072f, 1.0e-5f) << id;
        setHost (id, 0.0f);
        EXPECT_NEAR (plain (gain, "gain"), 1.0f, 1.0e-6f) << id;
    }
}

TEST_F (Dispatch, DelayRateAndMode)
{
    setHost ("delay_rate", 8.0f); // "1/4d"
    // The delay time counts sixteenth notes: a quarter is 4 and a dotted one 4 * 1.5 = 6, while a
    // sixteenth triplet is 2/3.
    EXPECT_NEAR (plain (pro->getSpace().nodes().delay, "delayTime"), 6.0f, 1.0e-5f);
    setHost ("delay_rate", 0.0f); // "1/16t"
    EXPECT_NEAR (plain (pro->getSpace().nodes().delay, "delayTime"), 0.6666667f, 1.0e-5f);

    setHost ("delay_mode", 0.0f);
    EXPECT_FALSE (isOn (pro->getSpace().nodes().delay, "pingPong"));
    EXPECT_NEAR (plain (pro->getSpace().nodes().delay, "rightGain"), 1.0f, 1.0e-6f);
    setHost ("delay_mode", 1.0f);
    EXPECT_TRUE (isOn (pro->getSpace().nodes().delay, "pingPong"));
    // Ping-pong lowers the right side by 3 dB: 10^(-3/20) = 0.7079.
    EXPECT_NEAR (plain (pro->getSpace().nodes().delay, "rightGain"), 0.70794576f, 1.0e-6f);
}

TEST_F (Dispatch, FreshInstancePlaysTheDelayTheHostShowsAndDoesNotDuck)
{
    EXPECT_EQ (host ("delay_rate").getCurrentValueAsText(), "1/8");
    EXPECT_EQ (host ("delay_mode").getCurrentValueAsText(), "Ping-Pong");
    // No parameter has been set in this test, so the defaults must have reached the nodes at
    // construction: "1/8" is two sixteenths.
    EXPECT_NEAR (plain (pro->getSpace().nodes().delay, "delayTime"), 2.0f, 1.0e-5f);
    EXPECT_TRUE (isOn (pro->getSpace().nodes().delay, "pingPong"));
    EXPECT_NEAR (plain (pro->getSpace().nodes().delay, "rightGain"), 0.70794576f, 1.0e-6f);
    EXPECT_GE (compressorBypass (pro->getSpace().nodes().reverbDuckComp).getValue(), 0.5f);
    EXPECT_GE (compressorBypass (pro->getSpace().nodes().delayDuckComp).getValue(), 0.5f);
}

TEST_F (Dispatch, ModeChangesLoadTheirPresetsAndReapplyTheRules)
{
    // MOBIUS: look-ahead 1.5 ms and 2.5 ms; at 48 kHz that is 192 samples, reported as 0.
    pro->setPlayConfigDetails (2, 2, 48000.0, 512);
    // The sample rate has to be set before the mode, because the look-ahead in milliseconds
    // becomes samples at that rate.
    pro->prepareToPlay (48000.0, 512);
    setHost ("dyn_comp", 0.0f);
    setHost ("dyn_mode", 3.0f);
    EXPECT_NEAR (plain (pro->getDynamics().nodes().compLookahead[0], "delayTime"), 1.5f, 1.0e-4f);
    EXPECT_NEAR (plain (pro->getDynamics().nodes().compLookahead[1], "delayTime"), 2.5f, 1.0e-4f);
    // The look-ahead is counted even though the compressor is bypassed by the 0 knob, so turning
    // that knob does not alter the stored latency.
    EXPECT_EQ (pro->extraLatencySamples, 192);
    EXPECT_EQ (pro->computeLookaheadLatency(), 192);
    // A preset load must not bring the compressor back in while its knob is at 0.
    EXPECT_TRUE (isOn (pro->getDynamics().nodes().compressorGraph, "bypass"));
    // Nothing is reported before ready, when the timer reports what is pending: wait for it,
    // then deliver what it posted.
    ASSERT_TRUE (pumpUntil ([&]
                            { return pro->isReady(); }));
    deliverPendingWork();
    EXPECT_EQ (pro->getLatencySamples(), 0);
}

TEST_F (Dispatch, ChangeMessagesForTheEqCurve)
{
    ChangeCounter counter;
    pro->eqChangeBroadcaster.addChangeListener (&counter);
    pumpMessages (20);

    for (const char* id : {"tone_mid", "globalEnable", "solo", "tone_mode"})
    {
        pumpMessages (30);
        // Cleared after pumping, so that late messages from the previous id are not credited to
        // this one.
        counter.count = 0;
        setHost (id, juce::String (id) == "globalEnable" ? 0.0f : 1.0f);
        // A mode change also moves the EQ bands, whose own change messages are forwarded.
        EXPECT_TRUE (pumpUntil ([&counter]
                                { return counter.count > 0; }))
            << id;
    }

    // Changing the global switch leaves the module states as they are.
    setHost ("solo", 0.0f);
    // The loop left solo on Dynamics, which would bypass Tone, so solo had to be cleared before
    // these checks could say anything about the global switch.
    setHost ("globalEnable", 1.0f);
    EXPECT_FALSE (isOn (pro->getDynamics().nodes().dynamicsGraph, "bypass"));
    EXPECT_FALSE (isOn (pro->getTone().nodes().toneGraph, "bypass"));

    deliverPendingWork();
    // The reset follows the delivery; the other way round, messages from solo and globalEnable
    // would still arrive and be counted against the gate knob.
    counter.count = 0;
    setHost ("dyn_gate", 0.5f);
    deliverPendingWork();
    EXPECT_EQ (counter.count, 0) << "mapped knobs do not concern the curve";
    pro->eqChangeBroadcaster.removeChangeListener (&counter);
}

TEST_F (Dispatch, RedundantChangesWriteNothing)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    } counter;
    auto* bypass = pro->getTone().nodes().toneGraph->getBypassParameter();
    auto* route = pro->getFrameNodes().spacePostRoute->findParameter ("gain");
    bypass->addListener (&counter);
    route->addListener (&counter);

    pro->updateModuleRouting();
    pro->updateSpacePosition();
    // Runs the same rules with nothing changed. JUCE tells listeners about a written value even if
    // it is equal, so a count of 0 shows that the code compares before it writes.
    setHost ("solo", 0.0f);
    EXPECT_EQ (counter.count, 0);

    setHost ("solo", 4.0f);
    // Solo SFX flips the Tone bypass once. Both parameters share the counter, so exactly one also
    // means that the route gain was left alone.
    EXPECT_EQ (counter.count, 1);

    bypass->removeListener (&counter);
    route->removeListener (&counter);
}
} // namespace kelotest
