// A zufx::Graph renders its nodes from its own plan; JUCE's graph, given the
// same nodes and connections, is the reference: the same node order and the
// same sums, so the same samples to the bit.

#include "dsp/Graph.h"

#include "ProbeProcessors.h"

#include <gtest/gtest.h>

#include <functional>

namespace graphplan
{
namespace
{
constexpr double sampleRate = 48000.0;

/** Per output pair k: gain × (bus 0 input, or bus k input when there are as
    many buses) + a ramp that tells blocks apart, and the channels crossed over
    when asked; so sums, node order and channel routing all show. */
class Shaper : public zufx::Processor
{
public:
    Shaper (int numIn, int numOut, float g, bool crossOver, int* callOrder = nullptr)
        : zufx::Processor (numIn, numOut)
        , gain (g)
        , cross (crossOver)
        , calls (callOrder)
    {
    }

    void prepareToPlay (double, int) override {}
    void reset() override { blocks = 0; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (calls != nullptr)
            order = (*calls)++;
        const int n = buffer.getNumSamples();
        std::vector<std::vector<float>> in ((size_t) buffer.getNumChannels());
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            in[(size_t) ch].assign (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);

        for (int pair = 0; pair < getNumOutputBuses(); ++pair)
            for (int ch = 0; ch < 2; ++ch)
            {
                const int bus = pair < getNumInputBuses() ? pair : 0;
                const auto& source = in[(size_t) (2 * bus + (cross ? 1 - ch : ch))];
                for (int i = 0; i < n; ++i)
                    buffer.setSample (2 * pair + ch, i, gain * source[(size_t) i] + 1.0e-3f * (float) (blocks + pair));
            }
        ++blocks;
    }

    int order = -1;

private:
    const float gain;
    const bool cross;
    int* calls;
    int blocks = 0;
};

struct ShaperNode
{
    int numIn, numOut;
    float gain;
    bool cross;
};

struct Link
{
    int source, destination;               // node indices; -1 is the graph's input or output
    int sourceChannel, destinationChannel; // the first of a pair
};

struct GraphCase
{
    const char* name;
    std::vector<ShaperNode> nodes;
    std::vector<Link> links;
    std::vector<size_t> bypassedFromFourthBlock; // by their graph nodes, which clears the outputs past their main input bus
    bool sharedChannels = false;                 // the buffer's two channels are one piece of memory, as a host may pass them
};

const GraphCase graphCases[] = {
    // Fan-out, four sources summed into one input and into the output, an input
    // bus left open, a node nobody reads, a node added before one that feeds it,
    // the graph's input read by nodes and by the output, three output pairs.
    {"many routes",
     {
         {1, 3, 0.9f, false}, // 0: splits into three pairs
         {1, 1, -0.7f, true}, // 1: read by two nodes
         {2, 1, 0.3f, false}, // 2: second bus open
         {1, 1, 1.1f, false}, // 3: fed by a node added after it
         {1, 1, 0.5f, true},  // 4: nobody reads it
         {2, 1, -1.3f, true}, // 5: both buses fed
         {1, 1, 0.8f, false}, // 6
         {2, 2, 0.6f, false}, // 7: its second output pair passes its second input bus when bypassed, but for JUCE's clear
     },
     {
         {-1, 0, 0, 0},
         {0, 1, 0, 0},
         {0, 2, 2, 0},
         {0, 6, 4, 0},
         {1, 3, 0, 0},
         {2, 3, 0, 0},
         {6, 3, 0, 0},
         {-1, 3, 0, 0},
         {-1, 4, 0, 0},
         {3, 5, 0, 0},
         {1, 5, 0, 2},
         {5, -1, 0, 0},
         {2, -1, 0, 0},
         {-1, -1, 0, 0},
         {6, -1, 0, 0},
         {1, 7, 0, 0},
         {-1, 7, 0, 2},
         {7, 3, 2, 0},
     },
     {0, 5, 7}},
    // Worked in the buffer's own channels from the input to the output.
    {"a chain", {{1, 1, 0.9f, false}, {1, 1, -0.7f, true}, {1, 1, 1.2f, false}}, {{-1, 0, 0, 0}, {0, 1, 0, 0}, {1, 2, 0, 0}, {2, -1, 0, 0}}, {1}},
    // The input is still read after the node that works in its channels.
    {"the input summed after a node", {{1, 1, 0.9f, true}}, {{-1, 0, 0, 0}, {0, -1, 0, 0}, {-1, -1, 0, 0}}, {}},
    {"the input summed before a node", {{1, 1, 0.9f, true}}, {{-1, -1, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}}, {}},
    // Two branches from the input meet in a node with two buses; one of them also reaches the output.
    {"branches crossing",
     {{1, 1, 0.5f, true}, {1, 1, 1.2f, false}, {2, 1, 0.3f, true}},
     {{-1, 0, 0, 0}, {-1, 1, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 2}, {2, -1, 0, 0}, {0, -1, 0, 0}},
     {2}},
    {"the input straight out", {}, {{-1, -1, 0, 0}}, {}},
    {"a chain in one channel twice", {{1, 1, 0.9f, false}, {1, 1, -0.7f, true}}, {{-1, 0, 0, 0}, {0, 1, 0, 0}, {1, -1, 0, 0}}, {}, true},
};

float signalAt (int ch, int n)
{
    return 0.5f * (float) std::sin (0.0137 * n + ch) + 0.2f * (float) std::sin (0.31 * n);
}
} // namespace

TEST (GraphRenderPlan, RendersWhatJucesGraphRendersToTheBit)
{
    for (const auto& graphCase : graphCases)
    {
        SCOPED_TRACE (graphCase.name);
        int planCalls = 0, juceCalls = 0;
        zufx::Graph graph;
        juce::AudioProcessorGraph reference;
        reference.setPlayConfigDetails (2, 2, sampleRate, 512);
        const auto juceInput = reference.addNode (std::make_unique<juce::AudioProcessorGraph::AudioGraphIOProcessor> (
            juce::AudioProcessorGraph::AudioGraphIOProcessor::audioInputNode));
        const auto juceOutput = reference.addNode (std::make_unique<juce::AudioProcessorGraph::AudioGraphIOProcessor> (
            juce::AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode));

        std::vector<Shaper*> ours, theirs;
        std::vector<juce::AudioProcessorGraph::NodeID> juceIds;
        for (const auto& shaper : graphCase.nodes)
        {
            ours.push_back (new Shaper (shaper.numIn, shaper.numOut, shaper.gain, shaper.cross, &planCalls));
            graph.addProcessor (ours.back());
            auto theirsOwned = std::make_unique<Shaper> (shaper.numIn, shaper.numOut, shaper.gain, shaper.cross, &juceCalls);
            theirs.push_back (theirsOwned.get());
            juceIds.push_back (reference.addNode (std::move (theirsOwned))->nodeID);
        }

        for (const auto& link : graphCase.links)
        {
            const auto ourId = [&] (int index, bool source)
            { return index >= 0 ? ours[(size_t) index]->getNodeId() : (source ? graph.getInputNodeId() : graph.getOutputNodeId()); };
            const auto juceId = [&] (int index, bool source)
            { return index >= 0 ? juceIds[(size_t) index] : (source ? juceInput->nodeID : juceOutput->nodeID); };
            graph.connect (ourId (link.source, true), ourId (link.destination, false), link.sourceChannel, link.destinationChannel);
            for (int k = 0; k < 2; ++k)
                ASSERT_TRUE (reference.addConnection ({{juceId (link.source, true), link.sourceChannel + k},
                                                       {juceId (link.destination, false), link.destinationChannel + k}}));
        }

        graph.prepareToPlay (sampleRate, 512);
        reference.prepareToPlay (sampleRate, 512);

        juce::MidiBuffer midi;
        int position = 0;
        int block = 0;
        for (const int n : {512, 64, 1, 300, 512, 7})
        {
            if (block++ == 3)
                for (const auto k : graphCase.bypassedFromFourthBlock)
                {
                    graph.getInnerGraph().getNodeForId (juce::AudioProcessorGraph::NodeID (ours[k]->getNodeId()))->setBypassed (true);
                    reference.getNodeForId (juceIds[k])->setBypassed (true);
                }
            std::vector<float> memory ((size_t) (4 * n));
            float* const separate[] = {memory.data(), memory.data() + n, memory.data() + 2 * n, memory.data() + 3 * n};
            float* const shared[] = {separate[0], separate[0], separate[2], separate[2]};
            const auto* channels = graphCase.sharedChannels ? shared : separate;
            juce::AudioBuffer<float> a (channels, 2, n), b (channels + 2, 2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    a.setSample (ch, i, signalAt (ch, position + i));
                    b.setSample (ch, i, signalAt (ch, position + i));
                }
            graph.processBlock (a, midi);
            reference.processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block of " << n << " at " << position << ", channel " << ch << ", sample " << i;
            for (size_t k = 0; k < ours.size(); ++k)
                EXPECT_EQ (ours[k]->order, theirs[k]->order) << "node " << k;
            position += n;
        }
    }
}

TEST (GraphRenderPlan, AMapperThatFeedsNoOneIsNotRun)
{
    // A processor that leaves audio alone and is read by no one costs nothing;
    // one whose output is read still runs.
    struct Idle : kelotest::probes::CountingProcessor
    {
        bool processesAudio() const noexcept override { return false; }
    };

    zufx::Graph graph;
    auto* unread = new Idle();
    auto* read = new Idle();
    graph.addProcessor (unread);
    graph.addProcessor (read);
    zufx::connectChain (graph, {graph.getInputNodeId(), read, graph.getOutputNodeId()});
    graph.prepareToPlay (sampleRate, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    graph.processBlock (buffer, midi);
    EXPECT_EQ (unread->processCount.load(), 0);
    EXPECT_EQ (read->processCount.load(), 1);
}
} // namespace graphplan
