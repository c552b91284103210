/*
 * These tests check how the processor's main graph is assembled and what state it is in once it is
 * built. They compare nodes, names, tags and audio connections with tables, then the settings that
 * load-time presets and the first routing pass leave behind. The later tests change host
 * parameters, send audio through the whole processor, or call its change callback directly. The
 * expected tables follow the graph's child order, so adding or moving a node means editing them in
 * step.
 */
#include "ModulePresetSupport.h"

#include "dsp/Gain.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/TestTone.h"
#include "dsp/VolumeMeter.h"
#include "support/PendingWork.h"

#include <cmath>
#include <set>
#include <tuple>

namespace kelotest
{
namespace
{
using GraphFrame = ProFixture;

// Walks the tree depth first and adds each child before its own descendants. The root itself is
// not added, so a caller that cares about the root has to check it separately.
void collect (zufx::Processor& root, juce::Array<zufx::Processor*>& all)
{
    for (auto* child : root.getChildren())
    {
        all.add (child);
        collect (*child, all);
    }
}

// Root mean square of one channel from sample `from` to the end. The divisor is held at 1 or more,
// so a start at or past the end gives 0 instead of a division by zero.
double rms (const juce::AudioBuffer<float>& buffer, int channel, int from)
{
    double sum = 0.0;
    for (int i = from; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / std::max (1, buffer.getNumSamples() - from));
}
} // namespace

// Compares by position and by pointer: a node has to be the very object that the accessor returns,
// not just one with the same name.
TEST_F (GraphFrame, MainGraphNodesInOrderWithNamesTagsAndConnections)
{
    EXPECT_EQ (pro->mainGraph.getName(), "graph");

    // Each row holds the node, its name and its tag, in the order in which the graph lists its
    // children.
    const std::vector<std::tuple<const zufx::Processor*, const char*, const char*>> nodes{
        {pro->getFrameNodes().inputGain, "inputGain", "Global"},
        {pro->getFrameNodes().testTone, "testTone", "Global"},
        {pro->getFrameNodes().inputMeter, "inputMeter", "Global"},
        {pro->getToneFilters().nodes().tonePreHPF, "tonePreHPF", "Tone"},
        {pro->getToneFilters().nodes().tonePreLPF, "tonePreLPF", "Tone"},
        {pro->getToneFilters().nodes().tonePostHPF, "tonePostHPF", "Tone"},
        {pro->getToneFilters().nodes().tonePostLPF, "tonePostLPF", "Tone"},
        {pro->getToneFilters().nodes().toneHPFParamMapper, "toneHPFParamMapper", "Tone"},
        {pro->getToneFilters().nodes().toneLPFParamMapper, "toneLPFParamMapper", "Tone"},
        {pro->getDynamics().nodes().dynamicsGraph, "dynamicsGraph", "Dyn"},
        {pro->getTone().nodes().toneGraph, "toneGraph", "Tone"},
        {pro->getDeEsser().nodes().deEsserGraph, "deEsserGraph", "Dyn"},
        {pro->getSpace().nodes().spaceGraph, "spaceGraph", "Space"},
        {pro->getFrameNodes().spacePreRoute, "spacePreRoute", "Global"},
        {pro->getFrameNodes().spacePostRoute, "spacePostRoute", "Global"},
        {pro->getSfx().nodes().sfxGraph, "sfxGraph", "Sfx"},
        {pro->getFrameNodes().outputGain, "outputGain", "Global"},
        {pro->getFrameNodes().outputMeter, "outputMeter", "Global"},
    };

    const auto children = pro->mainGraph.getChildren();
    // Stops the test on a mismatch, because the loop below uses the table's index to reach into
    // the children and dereferences what it finds.
    ASSERT_EQ ((size_t) children.size(), nodes.size());
    // The inner graph also counts its input and output nodes: 18 rows give 20 nodes.
    EXPECT_EQ (pro->mainGraph.getInnerGraph().getNumNodes(), (int) nodes.size() + 2); // plus in and out
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const auto& [member, name, tag] = nodes[i];
        EXPECT_EQ (children[(int) i], member) << name;
        EXPECT_EQ (children[(int) i]->getName(), name);
        EXPECT_EQ (children[(int) i]->getTag(), tag) << name;
    }

    // Space takes two stereo pairs: the dynamics output on channels 0 and 1, and the signal
    // straight from the input gain on channels 2 and 3.
    EXPECT_EQ (pro->getSpace().nodes().spaceGraph->getTotalNumInputChannels(), 4);
    EXPECT_EQ (pro->getDynamics().nodes().dynamicsGraph->getTotalNumInputChannels(), 2);

    // Each row is source, destination and the first destination channel. The first fourteen rows
    // form the main chain. The rest hang Space beside it: its output goes through spacePreRoute
    // into the SFX input and through spacePostRoute into tonePostHPF, past the SFX. The two
    // parameter mappers have no row, as they carry no audio.
    const std::vector<std::tuple<const char*, const char*, int>> wiring{
        {"testTone", "inputGain", 0},
        {"in", "inputGain", 0},
        {"inputGain", "inputMeter", 0},
        {"inputMeter", "tonePreHPF", 0},
        {"tonePreHPF", "dynamicsGraph", 0},
        {"dynamicsGraph", "toneGraph", 0},
        {"toneGraph", "deEsserGraph", 0},
        {"deEsserGraph", "tonePreLPF", 0},
        {"tonePreLPF", "sfxGraph", 0},
        {"sfxGraph", "tonePostHPF", 0},
        {"tonePostHPF", "tonePostLPF", 0},
        {"tonePostLPF", "outputGain", 0},
        {"outputGain", "outputMeter", 0},
        {"outputMeter", "out", 0},
        {"dynamicsGraph", "spaceGraph", 0},
        {"spaceGraph", "spacePostRoute", 0},
        {"spacePostRoute", "tonePostHPF", 0},
        {"spaceGraph", "spacePreRoute", 0},
        {"spacePreRoute", "sfxGraph", 0},
        {"inputGain", "spaceGraph", 2},
    };
    std::set<Connection> expected;
    // Expands a row into left and right. The row from inputGain to spaceGraph with channel 2
    // becomes 0 to 2 and 1 to 3; the other rows map 0 to 0 and 1 to 1.
    for (const auto& [from, to, channel] : wiring)
        for (int k = 0; k < 2; ++k)
            expected.insert ({from, k, to, channel + k});
    // Comparing whole sets reports a surplus connection as well as a lost one.
    EXPECT_EQ (connectionsOf (pro->mainGraph), expected);
}

// Covers the nodes inside each module graph at any depth. The tags of the module graphs themselves
// are checked with the main graph's nodes, since collect leaves its root out.
TEST_F (GraphFrame, ModuleSubtreesCarryTheirTags)
{
    const std::vector<std::pair<const char*, const char*>> modules{
        {"dynamicsGraph", "Dyn"},
        {"deEsserGraph", "Dyn"},
        {"toneGraph", "Tone"},
        {"spaceGraph", "Space"},
        {"sfxGraph", "Sfx"},
    };
    for (const auto& [graph, tag] : modules)
    {
        juce::Array<zufx::Processor*> all;
        collect (nodeNamed (pro->mainGraph, graph), all);
        for (auto* node : all)
            EXPECT_EQ (node->getTag(), tag) << node->getName() << " in " << graph;
    }
}

// Looks at what is fixed when the nodes are built: the filter types, the bypass fade setting and
// the targets of the two knob mappers.
TEST_F (GraphFrame, FrameNodesAreBuiltAsTheFrameNeedsThem)
{
    EXPECT_EQ (param (pro->getFrameNodes().testTone, "tone").getCurrentValueAsText(), "Off");
    for (auto* filter : {pro->getToneFilters().nodes().tonePreHPF, pro->getToneFilters().nodes().tonePreLPF, pro->getToneFilters().nodes().tonePostHPF, pro->getToneFilters().nodes().tonePostLPF})
    {
        EXPECT_TRUE (filter->delayBypassFade) << filter->getName();
        EXPECT_EQ (filter->findParameter ("type"), nullptr) << "a single type offers no choice";
    }
    // Since the filters have no "type" parameter, the selected type can only be read from the
    // filter itself.
    EXPECT_EQ (pro->getToneFilters().nodes().tonePreHPF->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    EXPECT_EQ (pro->getToneFilters().nodes().tonePostHPF->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    EXPECT_EQ (pro->getToneFilters().nodes().tonePreLPF->getSelectedType(), zufx::IIRFilter::lowPassButterworth);
    EXPECT_EQ (pro->getToneFilters().nodes().tonePostLPF->getSelectedType(), zufx::IIRFilter::lowPassButterworth);

    // Each knob mapper drives the pre and the post filter of its kind, over the whole range.
    const std::vector<std::tuple<const zufx::ParamMapper*, juce::RangedAudioParameter*, const zufx::IIRFilter*, const zufx::IIRFilter*>> mappers{
        {pro->getToneFilters().nodes().toneHPFParamMapper, &host ("tone_hpf"), pro->getToneFilters().nodes().tonePreHPF, pro->getToneFilters().nodes().tonePostHPF},
        {pro->getToneFilters().nodes().toneLPFParamMapper, &host ("tone_lpf"), pro->getToneFilters().nodes().tonePreLPF, pro->getToneFilters().nodes().tonePostLPF},
    };
    for (const auto& [mapper, knob, pre, post] : mappers)
    {
        const auto& targets = mapper->getTargets();
        // The next lines index both targets, so a different count has to end the test here.
        ASSERT_EQ (targets.size(), 2);
        EXPECT_EQ (targets[0].processor, pre);
        EXPECT_EQ (targets[1].processor, post);
        // With limits 0 and 1, skew 1 and no flags, the normalised cutoff is expected to follow
        // the knob one to one.
        for (const auto& t : targets)
        {
            EXPECT_EQ (t.parameter, t.processor->findParameter ("cutoff"));
            EXPECT_EQ (t.flags, 0);
            EXPECT_FLOAT_EQ (t.min->get(), 0.0f);
            EXPECT_FLOAT_EQ (t.max->get(), 1.0f);
            EXPECT_FLOAT_EQ (t.skew->get(), 1.0f);
        }
        knob->setValueNotifyingHost (0.5f);
        // Half travel lands on the geometric mean of 20 Hz and 20 kHz, the square root of 400000
        // or about 632 Hz, which is the middle of a logarithmic range. A linear range would give
        // about 10 kHz.
        EXPECT_NEAR (plain (pre, "cutoff"), std::sqrt (20.0f * 20000.0f), 1.0f);
        EXPECT_NEAR (plain (post, "cutoff"), std::sqrt (20.0f * 20000.0f), 1.0f);
    }
}

// Reads back settings that come from presets applied at load, without the test having set any
// parameter first.
TEST_F (GraphFrame, OnLoadPresetsAreApplied)
{
    // "global": the same ten settings on both meters.
    for (auto* meter : {pro->getFrameNodes().inputMeter, pro->getFrameNodes().outputMeter})
    {
        // Both meters run through the same checks, so a failure needs the meter's name to be told
        // apart.
        SCOPED_TRACE (meter->getName());
        EXPECT_TRUE (isOn (meter, "show6dB"));
        EXPECT_EQ (param (meter, "calcMode").getCurrentValueAsText(), "Peak");
        EXPECT_EQ (param (meter, "scaleMode").getCurrentValueAsText(), "Decibel");
        EXPECT_NEAR (plain (meter, "rmsWindow"), 10.0f, 1.0e-3f);
        // The limits are compared as text, which pins the sign and the two decimals along with the
        // value.
        EXPECT_EQ (param (meter, "min").getCurrentValueAsText(), "-96.00");
        EXPECT_EQ (param (meter, "max").getCurrentValueAsText(), "+6.00");
        EXPECT_NEAR (plain (meter, "skew"), 2.5f, 1.0e-3f);
        EXPECT_NEAR (plain (meter, "attack"), 0.0f, 1.0e-3f);
        EXPECT_NEAR (plain (meter, "hold"), 100.0f, 1.0e-3f);
        EXPECT_NEAR (plain (meter, "release"), 50.0f, 1.0e-3f);
    }

    // "KeloPro_Tone_onLoad" reaches the two pre filters only.
    EXPECT_NEAR (plain (pro->getToneFilters().nodes().tonePreHPF, "slope"), 18.0f, 1.0e-4f);
    EXPECT_NEAR (plain (pro->getToneFilters().nodes().tonePreLPF, "slope"), 18.0f, 1.0e-4f);
    EXPECT_NEAR (plain (pro->getToneFilters().nodes().tonePreHPF, "crossFadeTime"), 0.05f, 1.0e-5f);
    // The post filters stay at 12 while the pre filters are at 18, which shows that the preset did
    // not reach them.
    EXPECT_NEAR (plain (pro->getToneFilters().nodes().tonePostHPF, "slope"), 12.0f, 1.0e-4f);
    EXPECT_NEAR (plain (pro->getToneFilters().nodes().tonePostLPF, "slope"), 12.0f, 1.0e-4f);

    // A Tone mode switch leaves the post filters' settings alone.
    setHost ("tone_mode", 3.0f);
    EXPECT_NEAR (plain (pro->getToneFilters().nodes().tonePostHPF, "slope"), 12.0f, 1.0e-4f);
    EXPECT_NEAR (plain (pro->getToneFilters().nodes().tonePostLPF, "slope"), 12.0f, 1.0e-4f);
}

// Checks the state before any host parameter has been moved, so it depends on the defaults in the
// host parameter table.
TEST_F (GraphFrame, FirstApplicationSetsRoutingAndRoutes)
{
    // Defaults: everything enabled, solo "None", Space after SFX, filter knobs at rest.
    for (auto* graph : {pro->getDynamics().nodes().dynamicsGraph, pro->getTone().nodes().toneGraph, pro->getSfx().nodes().sfxGraph})
        EXPECT_FALSE (isOn (graph, "bypass")) << graph->getName();
    EXPECT_TRUE (isOn (pro->getDeEsser().nodes().deEsserGraph, "bypass")) << "amount 0 bypasses the de-esser";
    EXPECT_FALSE (isOn (pro->getSpace().nodes().spaceGraph, "mute"));
    // Both routes stay connected at all times and their gains choose the path: 0 before the SFX
    // and 1 after it, matching the default of "space_post", which is on.
    EXPECT_FLOAT_EQ (plain (pro->getFrameNodes().spacePreRoute, "gain"), 0.0f);
    EXPECT_FLOAT_EQ (plain (pro->getFrameNodes().spacePostRoute, "gain"), 1.0f);
    // At rest the high-pass knob is at 0 and the low-pass knob at 1, the open end of each, and all
    // four filters are then bypassed.
    for (auto* filter : {pro->getToneFilters().nodes().tonePreHPF, pro->getToneFilters().nodes().tonePreLPF, pro->getToneFilters().nodes().tonePostHPF, pro->getToneFilters().nodes().tonePostLPF})
        EXPECT_TRUE (isOn (filter, "bypass")) << filter->getName();
    EXPECT_EQ (pro->getLatencySamples(), 0);
}

// Checks the routing twice, by the bypass switches and by the level of a 100 Hz tone at the
// output.
TEST_F (GraphFrame, PreAndPostFilterRoutingPlaceTheHighPassAtTheHeadOrTheTail)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    // The channel layout and the rate have to be set before prepareToPlay, and that has to run
    // before the first block.
    pro->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    pro->prepareToPlay (sampleRate, blockSize);

    // Plays 40 blocks of 480 samples, 0.4 s at 48 kHz, and measures only the last one, so that
    // fades and filter settling after a parameter change are over. One block is exactly one period
    // of 100 Hz, so the RMS covers a whole cycle.
    auto lowToneLevel = [this]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double level = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            fillSine (buffer, sampleRate, 100.0, 0.25f, block * blockSize);
            pro->processBlock (buffer, midi);
            if (block == 39)
                level = rms (buffer, 0, 0);
        }
        return level;
    };

    const auto open = lowToneLevel();
    // The limits below are fractions of this level. Without a clear signal here they would say
    // nothing about the filters.
    ASSERT_GT (open, 0.05);

    // Knob 0.5: a 632 Hz high-pass at 18 dB/oct (pre) or 12 dB/oct (post) takes the 100 Hz tone far down.
    setHost ("tone_hpf", 0.5f);
    EXPECT_FALSE (isOn (pro->getToneFilters().nodes().tonePreHPF, "bypass"));
    EXPECT_TRUE (isOn (pro->getToneFilters().nodes().tonePostHPF, "bypass"));
    // 100 Hz lies about 2.7 octaves below 632 Hz, which makes roughly 48 dB at the pre slope and
    // 32 dB at the post slope. Both are well under the limit of a tenth, or 20 dB down.
    EXPECT_LT (lowToneLevel(), open * 0.1);

    // Position 1 is "Post". The knob stays at 0.5, so the high-pass has to move from the pre
    // filter to the post filter.
    setHost ("tone_lpf_hpf_position", 1.0f);
    EXPECT_TRUE (isOn (pro->getToneFilters().nodes().tonePreHPF, "bypass"));
    EXPECT_FALSE (isOn (pro->getToneFilters().nodes().tonePostHPF, "bypass"));
    EXPECT_LT (lowToneLevel(), open * 0.1);

    // The Tone module off takes both filter pairs out.
    setHost ("tone_enable", 0.0f);
    // The knob is still at 0.5 here, so the tone can only come back because the module switch
    // overrides it.
    EXPECT_GT (lowToneLevel(), open * 0.5);
}

// Calls the processor's callback directly with a filter as the source and counts what arrives at
// the EQ broadcaster's listener.
TEST_F (GraphFrame, FilterChangesReachTheEqCurveBroadcaster)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    pro->eqChangeBroadcaster.addChangeListener (&counter);

    // Messages left over from building the processor have to arrive before the count is reset, or
    // they would be counted as the test's own.
    deliverPendingWork();
    counter.count = 0;
    pro->changeListenerCallback (&nodeNamed<zufx::IIRFilter> (pro->mainGraph, "tonePostLPF"));
    pro->changeListenerCallback (&nodeNamed<zufx::IIRFilter> (pro->mainGraph, "tonePreHPF"));
    // JUCE delivers change messages later, from the message loop, so the loop has to run before
    // the count can move.
    pumpUntil ([&counter]
               { return counter.count > 0; });
    EXPECT_EQ (counter.count, 1) << "messages within one loop turn coalesce";

    // A source that is not one of the filters must not be passed on. There is no event to wait for
    // here, so the pending work is run to its end before the count is read.
    juce::ChangeBroadcaster other;
    counter.count = 0;
    pro->changeListenerCallback (&other);
    deliverPendingWork();
    EXPECT_EQ (counter.count, 0);

    // The broadcaster keeps a plain pointer to the listener, and the counter is a local object, so
    // it has to be removed before the test returns.
    pro->eqChangeBroadcaster.removeChangeListener (&counter);
}
} // namespace kelotest
