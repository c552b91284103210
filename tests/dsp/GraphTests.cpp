/*
 * Plays signals through zufx::Graph and checks node order, nesting, connections, resets, the fades
 * of bypass and mute, and latency. A typical test adds nodes, wires them with connectChain, calls
 * prepareToPlay and pushes a signal through with Runner, whose position says which input sample
 * comes next. Parameters are switched between runs, and the output is compared with delayed input
 * and processed signal weighted by fadeIn and fadeOut. Probe nodes count their resets and
 * processed blocks, which shows when a settled graph leaves its nodes alone. Nodes are handed to
 * addProcessor as raw pointers, which the tests keep only to look inside.
 */
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/PhaseInverter.h"

#include "ProbeProcessors.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using kelotest::probes::AddConstant;
using kelotest::probes::CountingProcessor;
using kelotest::probes::DelayProbe;
using kelotest::probes::setPlain;

namespace graph
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int fadeSamples = 480; // 10 ms at 48 kHz

/** Runs a graph over a generated signal in irregular blocks; the callback may
    change parameters before the block that starts at a given sample. */
struct Runner
{
    // Held by reference, so the graph must outlive the runner; the fixture below declares its
    // graph first for that reason.
    zufx::Graph& graph;
    // Called once per channel for the same position, so it must depend on the position alone. A
    // generator with state of its own would feed the two channels different values and fail the
    // comparison in run.
    std::function<float (int)> input;
    // At least 2, since run compares channels 0 and 1.
    int numChannels = 2;
    // Carries on from one run to the next, so the signal has no seam between them. Tests read it
    // just before a switch to learn which input sample the fade starts on.
    int position = 0;

    std::vector<float> run (int numSamples, int blockSize)
    {
        std::vector<float> out;
        juce::MidiBuffer midi;
        while (numSamples > 0)
        {
            // The last block takes what is left: 600 samples in blocks of 256 run as 256, 256 and
            // 88.
            const int n = std::min (blockSize, numSamples);
            juce::AudioBuffer<float> buffer (numChannels, n);
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, input (position + i));
            graph.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                // EXPECT rather than ASSERT, because a fatal assertion can only be used in a
                // function that returns void.
                EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
                out.push_back (buffer.getSample (0, i));
            }
            position += n;
            numSamples -= n;
        }
        return out;
    }
};

float sineAt (int n)
{
    // The two periods are about 483 and 2992 samples. A delay wrong by a whole period of the
    // faster sine still changes the slower one, so it cannot pass unnoticed.
    return 0.5f * (float) std::sin (0.013 * n) + 0.25f * (float) std::sin (0.0021 * n);
}

/** Linear fade position after k + 1 steps, held at 1 once the fade is over. */
float fadeIn (int k)
{
    // The step is taken before the sample is scaled: k = 0 gives 1/480, k = 479 gives 1, and later
    // samples stay at 1.
    return (float) (std::min (k, fadeSamples - 1) + 1) / (float) fadeSamples;
}

float fadeOut (int k)
{
    return 1.0f - fadeIn (k);
}
} // namespace

TEST (Graph, DefaultGraphPassesInnerOutputAndKeepsConnectionOrder)
{
    // outer( inner( input -> +1 -> x2 -> output ) ): (x + 1) * 2, not x * 2 + 1
    zufx::Graph outer;
    auto* inner = new zufx::Graph();
    outer.addProcessor (inner);
    auto* add = new AddConstant (1.0f);
    auto* gain = new zufx::Gain();
    inner->addProcessor (add);
    inner->addProcessor (gain);
    // Set before prepareToPlay, so the very first sample must already be doubled, without a glide
    // from 1.
    setPlain (gain->getGainParameter(), 2.0f);

    zufx::connectChain (*inner, {inner->getInputNodeId(), add, gain});
    inner->connect (gain->getNodeId(), inner->getOutputNodeId());
    zufx::connectChain (outer, {outer.getInputNodeId(), inner, outer.getOutputNodeId()});
    kelotest::pumpMessages();

    outer.prepareToPlay (sampleRate, 256);
    Runner runner{outer, [] (int)
                  { return 0.25f; }};
    // (0.25 + 1) × 2 = 2.5; the nodes in the wrong order would give 0.25 × 2 + 1 = 1.5.
    for (float y : runner.run (600, 256))
        ASSERT_FLOAT_EQ (y, 2.5f);
}

TEST (Graph, ChildrenComeInOrderOfAddingAndTreeOperationsReachNestedGraphs)
{
    zufx::Graph outer;
    auto* first = new CountingProcessor();
    auto* inner = new zufx::Graph();
    auto* last = new CountingProcessor();
    outer.addProcessor (first);
    outer.addProcessor (inner);
    outer.addProcessor (last);
    auto* deep = new CountingProcessor();
    inner->addProcessor (deep);

    // Direct children only: deep belongs to inner and must not show up here.
    EXPECT_EQ (outer.getChildren(), (juce::Array<zufx::Processor*>{first, inner, last}));
    EXPECT_EQ (first->prepareCount, 1) << "a processor is prepared as soon as it is added";
    EXPECT_NE (first->getNodeId(), zufx::Processor::unassignedNodeId);
    EXPECT_LT (first->getNodeId(), inner->getNodeId());
    // The graph's own input and output nodes exist before anything is added, so their ids come
    // first.
    EXPECT_LT (outer.getOutputNodeId(), first->getNodeId());

    outer.setRootProcessor (&outer, true);
    // The call on the outermost graph has to travel through inner to reach this node.
    EXPECT_EQ (deep->getRootProcessor(), &outer);
}

// Hosts repeat the flag every block, so a graph passes on only changes: every
// node, nested ones and ones added since, must still follow each change.
TEST (Graph, NonRealtimeFlagReachesEveryNodeAndNodesAddedLater)
{
    zufx::Graph outer;
    auto* inner = new zufx::Graph();
    auto* deep = new CountingProcessor();
    outer.addProcessor (inner);
    inner->addProcessor (deep);

    // Covers both directions and a repeated value. It ends on true, so the node added below joins
    // a graph that is already offline.
    for (const bool offline : {false, true, true, false, true})
    {
        outer.setNonRealtime (offline);
        EXPECT_EQ (inner->isNonRealtime(), offline);
        EXPECT_EQ (deep->isNonRealtime(), offline);
    }

    auto* addedOffline = new CountingProcessor();
    inner->addProcessor (addedOffline);
    // No further setNonRealtime call is made, so the node can only have the flag from being added.
    EXPECT_TRUE (addedOffline->isNonRealtime());

    outer.setNonRealtime (false);
    EXPECT_FALSE (deep->isNonRealtime());
    EXPECT_FALSE (addedOffline->isNonRealtime());
}

/** Notes, at every reset, the rate it was last prepared at. */
struct ResetRateProbe : zufx::Processor
{
    ResetRateProbe()
        : zufx::Processor (1, 1)
    {
    }
    void prepareToPlay (double rate, int) override { preparedAt = rate; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void reset() override { resetsAt.push_back (preparedAt); }
    // Zero until the first prepare, so a reset that came before any prepare would be noted as 0
    // and fail the check on the rate.
    double preparedAt = 0.0;
    std::vector<double> resetsAt;
};

TEST (Graph, PreparedOffTheMessageThreadItsNodesAreNotResetAtTheirOldSettings)
{
    // As a plug-in whose host prepares it on another thread than the plug-in's
    // message thread: the inner graph prepares the nodes later, on that thread.
    zufx::Graph graph;
    auto* probe = new ResetRateProbe();
    graph.addProcessor (probe); // prepared at the defaults
    // Joined at once, so nothing runs in parallel. Only the identity of the calling thread matters
    // here.
    std::thread ([&graph]
                 { graph.prepareToPlay (48000.0, 512); })
        .join();
    // Lets the message thread carry out the preparation that was put off. Until then the node
    // still has the settings it was given when it was added.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (probe->preparedAt, 48000.0);
    // Only the rate at each reset is checked, not how many there were; no reset at all passes as
    // well.
    for (const auto rate : probe->resetsAt)
        EXPECT_EQ (rate, 48000.0) << "reset while still prepared for the old settings";

    // The same settings again, as a host restarting: the nodes are reset at once.
    const auto resets = probe->resetsAt.size();
    std::thread ([&graph]
                 { graph.prepareToPlay (48000.0, 512); })
        .join();
    // Checked before the message loop runs again, so the reset must have happened inside
    // prepareToPlay itself.
    EXPECT_EQ (probe->resetsAt.size(), resets + 1);
}

/** Ready for its reset after a given number of prepareReset calls. */
struct ResetStepsProbe : zufx::Processor
{
    explicit ResetStepsProbe (int steps)
        : zufx::Processor (1, 1)
        , stepsNeeded (steps)
    {
    }
    void prepareToPlay (double, int) override {}
    // Processing undoes the preparation: after any block the full number of steps is needed again.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { stepsTaken = 0; }
    bool prepareReset() override
    {
        ++calls;
        // With stepsNeeded = 5, the first four calls return false and the fifth returns true.
        // Further calls would keep returning true and still be counted, which is how the test
        // notices a graph that goes on asking.
        return ++stepsTaken >= stepsNeeded;
    }
    // Records whether the preparation was complete, so that a reset that comes too early shows as
    // false.
    void reset() override { resetWhenReady.push_back (stepsTaken >= stepsNeeded); }
    int stepsNeeded, stepsTaken = 0, calls = 0;
    std::vector<bool> resetWhenReady;
};

TEST (Graph, UnprocessedInBypassOrMuteItsNodesPrepareTheirResetsUntilReady)
{
    for (const char* parameter : {"bypass", "mute"})
    {
        SCOPED_TRACE (parameter);
        zufx::Graph outer;
        auto* inner = new zufx::Graph();
        auto* quick = new ResetStepsProbe (1);
        auto* slow = new ResetStepsProbe (5);
        outer.addProcessor (quick);
        outer.addProcessor (inner);
        inner->addProcessor (slow);
        zufx::connectChain (*inner, {inner->getInputNodeId(), slow, inner->getOutputNodeId()});
        zufx::connectChain (outer, {outer.getInputNodeId(), quick, inner, outer.getOutputNodeId()});
        kelotest::pumpMessages();
        outer.prepareToPlay (sampleRate, 256);
        auto* switched = std::string (parameter) == "bypass" ? outer.getBypassParameter() : outer.getMuteParameter();

        Runner runner{outer, sineAt};
        // The second round shows that the nodes have to prepare afresh after being processed
        // again, and that the graph asks them again.
        for (int round = 0; round < 2; ++round)
        {
            runner.run (1024, 256);
            EXPECT_EQ (quick->calls + slow->calls, 0) << "asked while processed";

            setPlain (switched, 1.0f);
            runner.run (fadeSamples, 256); // the fade processes the nodes
            const auto callsBefore = slow->calls;
            // Twenty blocks but only five calls: one per block until the node says it is ready.
            // Its place in a nested graph must not change that.
            runner.run (20 * 256, 256);
            EXPECT_EQ (slow->calls - callsBefore, 5) << "asked each block until ready, nested too, then no more";
            EXPECT_GE (quick->calls, 1);

            setPlain (switched, 0.0f);
            // The switch alone wakes the graph, so the resets are looked for before another block
            // runs. The ASSERT also keeps back() off an empty vector.
            ASSERT_FALSE (slow->resetWhenReady.empty());
            EXPECT_TRUE (slow->resetWhenReady.back()) << "woken: reset, with the costly part done";
            EXPECT_TRUE (quick->resetWhenReady.back());
            // Only the totals are cleared; stepsTaken is set back by the next processed block.
            slow->calls = quick->calls = 0;
        }
    }
}

TEST (Graph, ANestedGraphSettledMutedOrBypassedPlaysItsStateAndWakesAtTheNextChange)
{
    // Settled, the nested graph is left uncalled by the outer one's plan: its
    // output must still be the dry input or silence, and a change must wake it.
    for (const bool bypass : {true, false})
    {
        SCOPED_TRACE (bypass ? "bypass" : "mute");
        zufx::Graph outer;
        auto* inner = new zufx::Graph();
        auto* counter = new CountingProcessor();
        auto* add = new AddConstant (1.0f);
        outer.addProcessor (inner);
        inner->addProcessor (counter);
        inner->addProcessor (add);
        zufx::connectChain (*inner, {inner->getInputNodeId(), counter, add, inner->getOutputNodeId()});
        zufx::connectChain (outer, {outer.getInputNodeId(), inner, outer.getOutputNodeId()});
        kelotest::pumpMessages();
        outer.prepareToPlay (sampleRate, 64);
        auto* switched = bypass ? inner->getBypassParameter() : inner->getMuteParameter();
        constexpr float x = 0.25f;
        Runner runner{outer, [] (int)
                      { return x; }};

        for (int round = 0; round < 2; ++round)
        {
            setPlain (switched, 1.0f);
            // 480 samples of fade and 128 more, so the nested graph has settled before the calls
            // are counted.
            runner.run (fadeSamples + 128, 64);
            const auto callsWhenSettled = counter->processCount.load();
            // Compared exactly: a settled state is the dry input itself or true zero, not the end
            // of a fade that is merely close to it.
            for (const auto y : runner.run (640, 64))
                ASSERT_EQ (y, bypass ? x : 0.0f);
            EXPECT_EQ (counter->processCount.load(), callsWhenSettled);

            setPlain (switched, 0.0f);
            const auto y = runner.run (fadeSamples + 64, 64);
            // The nodes add 1, so the wet side is 1.25. Half way through the fade (k = 239)
            // leaving bypass gives 1.25 × 0.5 + 0.25 × 0.5 = 0.75, and leaving mute gives 0.625.
            for (int k = 0; k < (int) y.size(); ++k)
                ASSERT_NEAR (y[(size_t) k], (x + 1.0f) * fadeIn (k) + (bypass ? x * fadeOut (k) : 0.0f), 1.0e-5f) << "sample " << k;
            EXPECT_GT (counter->processCount.load(), callsWhenSettled);
        }
    }
}

TEST (Graph, WakingLeavesTheNodesOfAMutedOrBypassedNestedGraphToItsOwnWake)
{
    // Such nodes go unprocessed until their graph wakes and resets them: a
    // reset as the outer graph wakes would be one too many, in the block that
    // resets everything else. An active nested graph resets its nodes with it.
    struct Case
    {
        const char* innerState;
        int resetsAtOuterWake;
    };
    for (const auto& c : {Case{"muted", 0}, Case{"bypassed", 0}, Case{"active", 1}})
    {
        SCOPED_TRACE (c.innerState);
        zufx::Graph outer;
        auto* inner = new zufx::Graph();
        auto* direct = new CountingProcessor();
        auto* nested = new CountingProcessor();
        outer.addProcessor (direct);
        outer.addProcessor (inner);
        inner->addProcessor (nested);
        zufx::connectChain (*inner, {inner->getInputNodeId(), nested, inner->getOutputNodeId()});
        zufx::connectChain (outer, {outer.getInputNodeId(), direct, inner, outer.getOutputNodeId()});
        kelotest::pumpMessages();
        outer.prepareToPlay (sampleRate, 64);
        Runner runner{outer, sineAt};
        runner.run (256, 64);

        // In the active case this picks the bypass switch but never moves it.
        auto* innerSwitch = std::string (c.innerState) == "muted" ? inner->getMuteParameter() : inner->getBypassParameter();
        if (std::string (c.innerState) != "active")
            setPlain (innerSwitch, 1.0f);
        setPlain (outer.getBypassParameter(), 1.0f);
        // The inner and outer fades start together and last equally long, so the inner graph has
        // finished its own fade by the time the outer one stops calling it.
        runner.run (fadeSamples + 256, 64);

        const auto directResets = direct->resetCount.load(), nestedResets = nested->resetCount.load();
        const auto processedBefore = nested->processCount.load();
        setPlain (outer.getBypassParameter(), 0.0f);
        // Both counts are read before any block runs, so the resets must happen inside the
        // parameter change.
        EXPECT_EQ (direct->resetCount.load() - directResets, 1);
        EXPECT_EQ (nested->resetCount.load() - nestedResets, c.resetsAtOuterWake);
        runner.run (fadeSamples + 256, 64);
        if (c.resetsAtOuterWake == 1)
            continue;

        // Woken in turn, the nested graph resets its node before processing it.
        EXPECT_EQ (nested->processCount.load(), processedBefore);
        setPlain (innerSwitch, 0.0f);
        EXPECT_EQ (nested->resetCount.load() - nestedResets, 1);
        runner.run (128, 64);
        EXPECT_GT (nested->processCount.load(), processedBefore);
    }
}

TEST (Graph, AGainSettledAtUnityOrZeroKeepsItsOutputAndGlidesFromThereWhenMoved)
{
    // Settled at 1 or 0 the gain is left uncalled by the plan; a new value must
    // still glide from the settled one over the next 480 samples.
    zufx::Graph graph;
    auto* gain = new zufx::Gain();
    graph.addProcessor (gain);
    zufx::connectChain (graph, {graph.getInputNodeId(), gain, graph.getOutputNodeId()});
    graph.prepareToPlay (sampleRate, 64);
    constexpr float x = 0.25f;
    Runner runner{graph, [] (int)
                  { return x; }};

    float previous = 1.0f;
    // The steps cover no move at all, leaving 1 for 0 and for 2, leaving 0 for 0.5 and for 1, and
    // a move from 0.5, where the gain had to stay in use.
    for (const float target : {1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 2.0f})
    {
        SCOPED_TRACE (target);
        setPlain (gain->getGainParameter(), target);
        const auto y = runner.run (fadeSamples + 640, 64);
        // For the move from 0 to 0.5, sample 239 is 0.25 × 0.5 × 0.5 = 0.0625. A gain that woke
        // without its settled value would miss from sample 0.
        for (int k = 0; k < (int) y.size(); ++k)
            ASSERT_NEAR (y[(size_t) k], x * (previous + (target - previous) * fadeIn (k)), 1.0e-5f) << "sample " << k;
        previous = target;
    }
}

TEST (Graph, ConnectAddsEachPairOnceAndRefusesWhatDoesNotFit)
{
    zufx::Graph graph;
    auto* gain = new zufx::Gain();
    graph.addProcessor (gain);

    graph.connect (graph.getInputNodeId(), gain->getNodeId());
    graph.connect (graph.getInputNodeId(), gain->getNodeId());
    EXPECT_EQ (graph.getInnerGraph().getConnections().size(), 2u) << "one connection per channel of the pair";

    graph.connect (graph.getInputNodeId(), gain->getNodeId(), 0, 2); // no side-chain bus
    graph.connect (graph.getInputNodeId(), 4242);                    // no such node
    graph.connect (gain->getNodeId(), gain->getNodeId());            // itself
    // Each refusal is silent: the call returns and the connections stay as they were.
    EXPECT_EQ (graph.getInnerGraph().getConnections().size(), 2u);
}

TEST (Graph, SideChainChannelsLeaveAsTheyCame)
{
    // A second input pair: channels 0 and 1 are the main input, 2 and 3 the side chain.
    zufx::Graph graph (2);
    auto* gain = new zufx::Gain();
    graph.addProcessor (gain);
    setPlain (gain->getGainParameter(), 0.5f);
    zufx::connectChain (graph, {graph.getInputNodeId(), gain, graph.getOutputNodeId()});
    graph.prepareToPlay (sampleRate, 128);

    for (bool bypass : {false, true})
    {
        setPlain (graph.getBypassParameter(), bypass ? 1.0f : 0.0f);
        juce::MidiBuffer midi;
        // Six blocks of 128 are 768 samples, so the fade of 480 is over by block 5, which starts
        // at sample 640. The side-chain checks run in every block, so they cover the fade as well.
        for (int block = 0; block < 6; ++block)
        {
            juce::AudioBuffer<float> buffer (4, 128);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, 0.1f * (float) (ch + 1));
            graph.processBlock (buffer, midi);
            EXPECT_FLOAT_EQ (buffer.getSample (2, 17), 0.3f);
            EXPECT_FLOAT_EQ (buffer.getSample (3, 99), 0.4f);
            if (block == 5)
            {
                // Channel 1 carries 0.2: halved by the gain when active, untouched when bypassed.
                EXPECT_FLOAT_EQ (buffer.getSample (1, 5), bypass ? 0.2f : 0.1f);
            }
        }
    }
}

//==============================================================================
class GraphFade : public ::testing::Test
{
protected:
    // Wires input, counter, probe and output in a row. The latency is updated last, once the probe
    // is connected and prepared, so that getLatencySamples is right when build returns.
    void build (int latency)
    {
        counter = new CountingProcessor();
        probe = new DelayProbe (latency, -1.0f); // wet = -x[n - latency], easy to tell from dry
        graph.addProcessor (counter);
        graph.addProcessor (probe);
        zufx::connectChain (graph, {graph.getInputNodeId(), counter, probe});
        graph.connect (probe->getNodeId(), graph.getOutputNodeId());
        kelotest::pumpMessages();
        graph.prepareToPlay (sampleRate, 256);
        graph.updateLatency (true);
    }

    /** Checks y[k] = x[k0 + k - L] * (dryGain(k) - wetGain(k)). */
    void expectMix (const std::vector<float>& y, int k0, int latency,
                    const std::function<float (int)>& dryGain, const std::function<float (int)>& wetGain)
    {
        for (int k = 0; k < (int) y.size(); ++k)
        {
            // Input from before the first sample counts as silence, so with a latency of 100 the
            // first 100 expected values are 0.
            const float x = k0 + k - latency >= 0 ? sineAt (k0 + k - latency) : 0.0f;
            // The wet side is inverted, hence the minus. Half way through a fade the two sides
            // cancel to 0, so a dry side out of step with the wet one shows up clearly.
            ASSERT_NEAR (y[(size_t) k], x * (dryGain (k) - wetGain (k)), 5.0e-5f) << "sample " << k;
        }
    }

    zufx::Graph graph;
    // Set by build and owned by the graph, so neither pointer may be used before build has run.
    CountingProcessor* counter = nullptr;
    DelayProbe* probe = nullptr;
    Runner runner{graph, sineAt};
};

TEST_F (GraphFade, BypassCrossFadesLinearlyAgainstLatencyAlignedDryThenStopsTheInnerGraph)
{
    constexpr int latency = 100;
    build (latency);
    ASSERT_EQ (graph.getLatencySamples(), latency);

    const auto wetOnly = [] (int)
    { return 0.0f; };
    const auto one = [] (int)
    { return 1.0f; };
    expectMix (runner.run (1000, 256), 0, latency, wetOnly, one);

    setPlain (graph.getBypassParameter(), 1.0f);
    int k0 = runner.position;
    // Four blocks of 97 end at 388 and the fifth at 485, so the fade finishes five samples before
    // the end of a block.
    auto y = runner.run (fadeSamples + 300, 97); // blocks that do not line up with the fade
    expectMix (y, k0, latency, fadeIn, fadeOut);
    for (size_t k = fadeSamples; k < y.size(); ++k)
        ASSERT_FLOAT_EQ (y[k], sineAt (k0 + (int) k - latency)) << "settled bypass is the delayed input";

    const int processedWhileBypassed = counter->processCount;
    runner.run (2000, 256);
    EXPECT_EQ (counter->processCount, processedWhileBypassed) << "a settled bypass skips the inner graph";

    // Leaving bypass resets the nodes and pre-rolls the probe with the last
    // `latency` inputs, so the wet side is right from the first sample.
    const int resetsBefore = probe->resetCount;
    setPlain (graph.getBypassParameter(), 0.0f);
    // The reset belongs to the switch itself and comes exactly once, before any block is played.
    EXPECT_EQ (probe->resetCount, resetsBefore + 1);
    k0 = runner.position;
    // Blocks of 300 are longer than the 256 the graph was prepared for, so waking must also work
    // when a block has to be split or otherwise handled beyond that size.
    y = runner.run (fadeSamples + 200, 300);
    expectMix (y, k0, latency, fadeOut, fadeIn);
}

TEST_F (GraphFade, WithoutLatencyBypassFadeIsLinearOver480Samples)
{
    build (0);
    ASSERT_EQ (graph.getLatencySamples(), 0);
    // With a constant 1 the output is the mix of gains itself: -1 when wet, +1 when dry.
    runner.input = [] (int)
    { return 1.0f; };
    runner.run (512, 256);

    setPlain (graph.getBypassParameter(), 1.0f);
    const auto y = runner.run (fadeSamples + 32, 512);
    // Each sample rises by 2/480, from -1 + 1/240 at k = 0 through 0 at k = 239 to 1 at k = 479.
    for (int k = 0; k < fadeSamples; ++k)
        ASSERT_NEAR (y[(size_t) k], -1.0f + 2.0f * fadeIn (k), 5.0e-5f);
    EXPECT_FLOAT_EQ (y[fadeSamples], 1.0f);

    juce::AudioBuffer<float> asBuffer (1, (int) y.size());
    for (size_t k = 0; k < y.size(); ++k)
        asBuffer.setSample (0, (int) k, y[k]);
    // This looks at steps within y only; the step from the last sample before the switch into y[0]
    // is covered by the loop above.
    EXPECT_NEAR (kelotest::largestStep (asBuffer, 0), 2.0f / fadeSamples, 1.0e-5f) << "click-free";
}

TEST_F (GraphFade, MuteFadesToSilenceAndWinsOverBypass)
{
    constexpr int latency = 32;
    build (latency);
    runner.run (600, 256);

    // Both switches move before the next block, so the graph sees them as one change and no part
    // of a bypass fade may be heard.
    setPlain (graph.getBypassParameter(), 1.0f);
    setPlain (graph.getMuteParameter(), 1.0f);
    const int k0 = runner.position;
    auto y = runner.run (fadeSamples + 200, 256);
    // The dry side stays shut: only the wet side, fading out.
    expectMix (
        y, k0, latency, [] (int)
        { return 0.0f; },
        fadeOut);

    const int processed = counter->processCount;
    for (float v : runner.run (1000, 256))
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (counter->processCount, processed) << "a settled mute skips the inner graph";

    setPlain (graph.getMuteParameter(), 0.0f); // still bypassed: fades up to the delayed input
    y = runner.run (fadeSamples + 10, 256);
    // The run ends ten samples after the fade. The last input sample is position - 1, heard 32
    // samples late.
    EXPECT_NEAR (y.back(), sineAt (runner.position - 1 - latency), 1.0e-6f);
}

TEST_F (GraphFade, APrepareStartsInTheStateItsSwitchesSayWithoutAFade)
{
    // Switched while playing, then prepared again before the fade ended (or
    // before anything played): the first block is already the new state.
    constexpr int latency = 40;
    const auto zero = [] (int)
    { return 0.0f; };
    const auto one = [] (int)
    { return 1.0f; };
    struct Case
    {
        bool mute, bypass, playFirst;
        std::function<float (int)> dry, wet;
    };
    // The dry and wet gains expected from sample 0. Mute puts both at zero, with or without
    // bypass.
    const Case cases[] = {
        {false, true, true, one, zero},
        {false, true, false, one, zero},
        {true, false, true, zero, zero},
        {true, true, false, zero, zero},
        {false, false, true, zero, one},
    };
    for (const auto& c : cases)
    {
        zufx::Graph fresh;
        auto* node = new DelayProbe (latency, -1.0f);
        fresh.addProcessor (node);
        zufx::connectChain (fresh, {fresh.getInputNodeId(), node, fresh.getOutputNodeId()});
        fresh.prepareToPlay (sampleRate, 256);
        fresh.updateLatency (true);
        Runner play{fresh, sineAt};
        if (c.playFirst)
        {
            // Played in the opposite state, so that the switch below starts a fade.
            setPlain (fresh.getBypassParameter(), c.bypass ? 0.0f : 1.0f);
            // Settles the opposite state first, so that the 1000 samples are played in it from the
            // start.
            fresh.prepareToPlay (sampleRate, 256);
            play.run (1000, 256);
        }
        setPlain (fresh.getMuteParameter(), c.mute ? 1.0f : 0.0f);
        setPlain (fresh.getBypassParameter(), c.bypass ? 1.0f : 0.0f);
        fresh.prepareToPlay (sampleRate, 256);

        // A new runner begins at position 0 again, so the first 40 samples are expected to be
        // silent. Input left in a delay from the earlier playing would show there.
        Runner start{fresh, sineAt};
        SCOPED_TRACE (testing::Message() << "mute " << c.mute << ", bypass " << c.bypass << ", played first " << c.playFirst);
        expectMix (start.run (fadeSamples + 100, 128), 0, latency, c.dry, c.wet);
    }
}

TEST_F (GraphFade, ZeroFadeTimeSwitchesAtTheNextBlock)
{
    build (0);
    setPlain (graph.getFadeTimeParameter(), 0.0f);
    runner.input = [] (int)
    { return 0.75f; };
    runner.run (256, 256);

    setPlain (graph.getBypassParameter(), 1.0f);
    // The wet output was -0.75, so even a single sample of fade would fail this exact comparison.
    for (float v : runner.run (64, 64))
        ASSERT_EQ (v, 0.75f);
    setPlain (graph.getMuteParameter(), 1.0f);
    for (float v : runner.run (64, 64))
        ASSERT_EQ (v, 0.0f);
}

TEST_F (GraphFade, OddBlockSizesAndUnpreparedOrReleasedGraphsAreSafe)
{
    build (10);
    const int k0 = runner.position;
    auto y = runner.run (3000, 1000); // longer than the prepared 256
    auto y1 = runner.run (5, 1);      // single samples
    // Joined into one stretch of 3005 samples, so a jump where the block size changes would be
    // caught.
    y.insert (y.end(), y1.begin(), y1.end());
    expectMix (
        y, k0, 10, [] (int)
        { return 0.0f; },
        [] (int)
        { return 1.0f; });

    // After a release, as before the first prepare below, the output is silence and not the input
    // passed through.
    graph.releaseResources();
    for (float v : runner.run (64, 64))
        EXPECT_EQ (v, 0.0f);

    zufx::Graph unprepared;
    Runner other{unprepared, sineAt};
    for (float v : other.run (64, 64))
        EXPECT_EQ (v, 0.0f);
}

//==============================================================================
TEST (GraphLatency, NodeLatencyChangesReachTheOutermostGraph)
{
    zufx::Graph outer;
    auto* inner = new zufx::Graph();
    outer.addProcessor (inner);
    auto* probe = new DelayProbe (0, 1.0f);
    inner->addProcessor (probe);
    zufx::connectChain (*inner, {inner->getInputNodeId(), probe, inner->getOutputNodeId()});
    zufx::connectChain (outer, {outer.getInputNodeId(), inner, outer.getOutputNodeId()});
    outer.prepareToPlay (sampleRate, 128);
    outer.updateLatency (true);
    EXPECT_EQ (outer.getLatencySamples(), 0);

    // The report has to climb two levels, from the probe to inner and from inner to outer. It is
    // looked for only after the message queue has run.
    probe->setDelay (64);
    kelotest::pumpMessages();
    EXPECT_EQ (inner->getLatencySamples(), 64);
    EXPECT_EQ (outer.getLatencySamples(), 64);
    EXPECT_EQ (outer.getChildren().size(), 1) << "the rebuild helper node is gone again";
    EXPECT_EQ (inner->getChildren().size(), 1);

    // With its own latency the outer graph delays its dry side to match.
    setPlain (outer.getBypassParameter(), 1.0f);
    Runner runner{outer, sineAt};
    const auto y = runner.run (2000, 128);
    // The run starts at position 0, so y[1999] belongs to input sample 1999, long after the fade.
    // A dry side without the delay would give sineAt (1999) instead.
    EXPECT_NEAR (y[1999], sineAt (1999 - 64), 1.0e-6f);
}

TEST (GraphLatency, LatencyReportsWhileAudioRunsDoNotDeadlock)
{
    // The audio thread takes the outer graph's lock, then the inner graph's;
    // a latency report from the inner graph must not hold its lock while it
    // waits for the outer graph's.
    zufx::Graph outer;
    auto* inner = new zufx::Graph();
    outer.addProcessor (inner);
    auto* probe = new DelayProbe (0, 1.0f);
    inner->addProcessor (probe);
    zufx::connectChain (*inner, {inner->getInputNodeId(), probe, inner->getOutputNodeId()});
    zufx::connectChain (outer, {outer.getInputNodeId(), inner, outer.getOutputNodeId()});
    outer.prepareToPlay (sampleRate, 64);

    // Shared by both threads, hence atomic. The buffer and the MIDI belong to the audio thread
    // alone.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop)
        {
            buffer.clear();
            outer.processBlock (buffer, midi);
            ++blocks;
        } });

    // Each change waits for a block begun after it, so that the reports and the blocks
    // overlap however the threads are scheduled.
    bool overlapped = true;
    // Ends early when the audio thread stalls, so that stop and join below are still reached; a
    // std::thread destroyed while joinable would end the whole program.
    for (int i = 1; i <= 40 && overlapped; ++i)
    {
        // Odd rounds set 8 and even rounds 16, so every call is a real change and the last one, i
        // = 40, leaves 16.
        probe->setDelay (i % 2 == 0 ? 16 : 8);
        kelotest::pumpMessages (2);
        const auto played = blocks.load();
        overlapped = kelotest::pumpUntil ([&]
                                          { return blocks.load() > played + 1; });
    }
    stop = true;
    audio.join();

    EXPECT_TRUE (overlapped) << "the audio thread never had a turn";
    // Read only after the join, when no block can be running.
    EXPECT_EQ (outer.getLatencySamples(), 16);
}
} // namespace graph
