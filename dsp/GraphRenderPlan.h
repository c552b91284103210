#pragma once

#include "dsp/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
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
        inputs in, its outputs out, other channels of the buffer cleared. The
        nodes work in the buffer's own input channels where that is safe. */
    void render (juce::AudioBuffer<float>& buffer) noexcept;

private:
    static constexpr int maximumStepChannels = 31; // what a juce::AudioBuffer view holds without allocating

    // Steps and feeds are small and kept in order, so that a plan's walk
    // touches few cache lines: a host evicts them between small blocks.
    struct Feed
    {
        std::uint16_t destination = 0; // a plan channel, or for the output a channel of the graph's buffer
        std::uint16_t firstSource = 0; // into sources
        std::uint16_t numSources = 0;
        bool inPlace = false; // the first source is the destination itself: only the others are added
    };

    struct Step
    {
        juce::AudioProcessorGraph::Node* node = nullptr;
        juce::AudioProcessor* processor = nullptr; // the node's, kept here: one load less per node and block
        std::uint16_t firstFeed = 0;               // into feeds, one per channel, the channel being its destination
        // A node that can settle into doing nothing says so in an atomic of its
        // own, this many bytes into it (0: none): read instead of calling it.
        std::uint16_t settledOffset = 0;
        std::uint8_t numChannels = 0, numOutputs = 0;
        // A zufx node bypassed by its node clears these channels of its buffer
        // (Processor::processBlockBypassed); none known: the call is made.
        std::int8_t firstClearedWhenBypassed = 0, endClearedWhenBypassed = -1;
        bool lock = true; // false when the node's processBlock takes the same lock itself
        // Only a node without a bypass parameter of its own heeds the node's
        // bypass flag; asking costs two virtual calls per node and block.
        bool heedsNodeBypass = false;
        bool own = false; // a zufx::Processor
    };
    static_assert (sizeof (Step) <= 32, "two steps to a cache line");

    static const std::atomic<Processor::Settled>* settledOf (const Step& step) noexcept
    {
        return step.settledOffset == 0 ? nullptr
                                       : reinterpret_cast<const std::atomic<Processor::Settled>*> (
                                             reinterpret_cast<const char*> (step.processor) + step.settledOffset);
    }

    void applyFeed (const Feed& feed, float* destination, int numSamples) const noexcept;
    static void processNode (const Step& step, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) noexcept;
    /** Where the plan's input channels are this block: true when in the buffer. */
    bool placeInputs (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // What every block reads first, together.
    bool usable = false;
    int numInputChannels = 0; // the plan's channels 0, 1, ... take the graph's inputs
    // The graph's inputs are read and worked on where they lie in the buffer:
    // nothing reads an output channel after the output written there.
    int numInPlaceInputs = 0;
    int maximumSamples = 0;
    std::vector<Step> steps;
    std::vector<Feed> feeds, outputFeeds;
    // Plan channels: the first ones may be the buffer's own input channels,
    // the others are scratch channels.
    std::vector<std::uint16_t> sources;
    std::vector<float*> channels; // the plan's channels this block
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch; // every plan channel, the inputs too for a buffer without them
};
} // namespace zufx
