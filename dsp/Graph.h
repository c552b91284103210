#pragma once

#include "dsp/GraphRenderPlan.h"
#include "dsp/Numeric.h"
#include "dsp/Processor.h"

#include <juce_dsp/juce_dsp.h>

namespace zufx
{
/** A processor that holds processors: an inner juce::AudioProcessorGraph whose
    nodes are zufx::Processors, plus "mute", "bypass" and "fadeTime", which
    cross-fade linearly between the inner graph's output and a dry copy of the
    input delayed by the inner latency. Once settled muted or bypassed the inner
    graph stops running; leaving that state resets the nodes and, with latency,
    pre-rolls the inner graph with the recent input. */
class Graph : public Processor,
              public juce::AudioProcessorListener,
              public juce::AudioProcessorParameter::Listener
{
public:
    using NodeId = std::uint32_t;

    static constexpr const char* muteId = "mute";
    static constexpr const char* bypassId = "bypass";
    static constexpr const char* fadeTimeId = "fadeTime";

    explicit Graph (int numInputBuses = 1);
    ~Graph() override;

    //==============================================================================
    /** Adds a processor created with new and takes ownership of it; sets its
        node id and prepares it at once (and, in a prepared graph, resets it as
        the graph's prepare does), so it is usable as soon as it returns. */
    void addProcessor (Processor* newProcessor);

    /** Connects the channel pair starting at sourceChannel to the pair starting
        at destinationChannel; stops at the first connection the inner graph refuses. */
    void connect (NodeId source, NodeId destination, int sourceChannel = 0, int destinationChannel = 0);

    /** Reads the inner graph's latency (first that of every nested graph when
        recursive), reports it as this graph's own and re-aims the dry delay. */
    void updateLatency (bool recursive);

    NodeId getInputNodeId() const noexcept { return inputNodeId; }
    NodeId getOutputNodeId() const noexcept { return outputNodeId; }
    int getCurrentLatency() const noexcept { return currentLatency; }

    juce::AudioParameterBool* getMuteParameter() const noexcept { return muteParameter; }
    juce::AudioParameterBool* getBypassParameter() const noexcept override { return bypassParameter; }
    juce::AudioParameterFloat* getFadeTimeParameter() const noexcept { return fadeTimeParameter; }

    const juce::AudioProcessorGraph& getInnerGraph() const noexcept { return innerGraph; }

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;
    void reset() override;
    bool prepareReset() override;
    void resetAsGraphWakes() override;
    void jumpToParameters() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    const std::atomic<Settled>* getSettledState() const noexcept override { return &settled; }

    juce::Array<Processor*> getChildren() override;
    /** Walks the nodes in place: the audio thread calls it, and getChildren builds an array. */
    void setPositionInfo (const juce::AudioPlayHead::PositionInfo& position) override;

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    void audioProcessorChanged (juce::AudioProcessor* source, const juce::AudioProcessorListener::ChangeDetails& details) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

private:
    int numGraphInputs() const noexcept { return 2 * numInputBuses; }
    static constexpr int numGraphOutputs = 2;
    int numDryChannels() const noexcept { return std::min (numGraphInputs(), numGraphOutputs); }
    int numBufferChannels() const noexcept { return std::max (numGraphInputs(), numGraphOutputs); }

    void setRampLengthsFromFadeTime();
    void snapRampsToTargets();
    void resetRamps();
    void resetNodes (bool waking);
    bool prepareNodeResets();
    void growPrerollBuffer();
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void preroll() noexcept;
    void rebuildRenderPlan();
    void prepareNode (juce::AudioProcessor& processor);
    void prepareNodes();
    void releaseNodes();
    void renderInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    juce::AudioParameterBool* muteParameter = nullptr;
    juce::AudioParameterBool* bypassParameter = nullptr;
    juce::AudioParameterFloat* fadeTimeParameter = nullptr;

    double currentSampleRate = 44100.0;
    int currentBlockSize = 1024;
    int currentLatency = 0;
    bool prerollPending = false;
    bool nodeResetsPrepared = false; // since the nodes were last rendered
    // Set by a block that finds the graph settled muted or bypassed with nothing
    // left to do; anything that could change that clears it before it changes.
    std::atomic<Settled> settled{Settled::no};
    bool prepared = false;
    bool innerGraphPrepared = false; // its own renderer is in use: it prepares the nodes
    bool nodesPrepared = false;      // by this graph, at the settings below
    double nodesSampleRate = 0.0;
    int nodesBlockSize = 0;

    LinearRamp<float> dryRamp{0.0f};
    LinearRamp<float> wetRamp{0.0f};
    GraphRenderPlan renderPlan; // renders the inner graph's nodes when it can; beside what each block reads
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> prerollBuffer; // sized ahead of time, never on the audio thread
    juce::MidiBuffer prerollMidi;

    juce::AudioProcessorGraph innerGraph;
    juce::AudioProcessorGraph::Node::Ptr inputNode, outputNode;
    NodeId inputNodeId = 0, outputNodeId = 0;
    std::int64_t nextControlOutputId = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Graph)
};

//==============================================================================
/** One endpoint of a chain: a graph's own input or output id, or a node. */
struct ChainLink
{
    ChainLink (Graph::NodeId nodeId) noexcept
        : id (nodeId)
    {
    }
    ChainLink (const Processor* node) noexcept
        : id (node->getNodeId())
    {
    }

    Graph::NodeId id;
};

/** Connects each endpoint to the next on channel pair 0, under the graph's
    mutex, and returns the last one, so that a branch can go on from there. */
Graph::NodeId connectChain (Graph& graph, std::initializer_list<ChainLink> links);
} // namespace zufx
