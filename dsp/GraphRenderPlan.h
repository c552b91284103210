#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace zufx
{
/** The render order of a zufx::Graph's inner graph as a flat list: per node the
    channels it reads (one copy, then adds), its own lock and its processBlock.
    It renders what juce::AudioProcessorGraph renders, in the same node order,
    without its per-node buffer juggling and virtual operations, which with
    64-sample blocks cost as much as a small node's own work.

    Built on the message thread whenever the graph's nodes, connections or
    block size change (it allocates); rendered on the audio thread under the
    graph's mutex. A graph with latency inside is left to the inner graph,
    which lines up the branches' delays. */
class GraphRenderPlan
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;

    /** Plans the graph's current nodes and connections for blocks of up to
        maximumBlockSize samples; the plan is usable unless a node has latency. */
    void build (const juce::AudioProcessorGraph& graph, NodeID inputNode, NodeID outputNode, int maximumBlockSize);

    bool isUsable() const noexcept { return usable; }

    /** Renders one block of at most the planned size in place: the graph's
        inputs in, its outputs out, other channels of the buffer cleared. */
    void render (juce::AudioBuffer<float>& buffer) noexcept;

    /** True when the nodes read and work in the buffer's own input channels
        (a buffer with every input channel), not in copies of them. */
    bool worksInTheBuffer() const noexcept { return numInPlaceInputs > 0; }

private:
    static constexpr int maximumStepChannels = 31; // what a juce::AudioBuffer view holds without allocating

    struct Feed
    {
        int destination = 0; // a scratch channel, or for the output a channel of the graph's buffer
        int firstSource = 0; // into sources
        int numSources = 0;
        bool inPlace = false; // the first source is the destination itself: only the others are added
    };

    struct Step
    {
        juce::AudioProcessorGraph::Node* node = nullptr;
        juce::AudioProcessor* processor = nullptr; // the node's, kept here: one load less per node and block
        bool lock = true;                          // false when the node's processBlock takes the same lock itself
        // Only a node without a bypass parameter of its own heeds the node's
        // bypass flag; asking costs two virtual calls per node and block.
        bool heedsNodeBypass = false;
        int firstFeed = 0, numFeeds = 0;
        int firstChannel = 0, numChannels = 0; // into stepChannels
        int numOutputs = 0;
        // A node that can settle into doing nothing says so here: read instead of calling it.
        const std::atomic<Processor::Settled>* settled = nullptr;
        const char* ownMembers = nullptr; // a zufx node's first members past its base class
        // A zufx node bypassed by its node clears these channels of its buffer (Processor::processBlockBypassed).
        int firstClearedWhenBypassed = 0, endClearedWhenBypassed = -1; // none known: the call is made
    };

    void applyFeed (const Feed& feed, float* destination, int numSamples) const noexcept;
    static void processNode (const Step& step, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) noexcept;
    /** Where the plan's input channels are this block: true when in the buffer. */
    bool placeInputs (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    std::vector<Step> steps;
    std::vector<Feed> feeds, outputFeeds;
    // By the plan's channel numbers, which channels holds: the first ones may
    // be the buffer's own input channels, the others are scratch channels.
    std::vector<int> sources;
    std::vector<int> stepChannels; // every step's channels, in turn
    std::vector<float*> channels;  // the plan's channels this block
    int numInputChannels = 0;      // channels 0, 1, ... take the graph's inputs
    // The graph's inputs are read and worked on where they lie in the buffer:
    // nothing reads an output channel after the output written there.
    int numInPlaceInputs = 0;
    juce::AudioBuffer<float> scratch; // every plan channel, the inputs too for a buffer without them
    juce::MidiBuffer midi;
    bool usable = false;
};
} // namespace zufx
