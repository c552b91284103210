#include "dsp/Graph.h"

#include "dsp/ParameterBuilders.h"
#include "dsp/PhaseInverter.h"

namespace zufx
{
namespace
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
using NodeID = juce::AudioProcessorGraph::NodeID;
} // namespace

Graph::Graph (int numInputs)
    : Processor (numInputs, 1)
{
    innerGraph.setPlayConfigDetails (numGraphInputs(), numGraphOutputs, currentSampleRate, currentBlockSize);
    inputNode = innerGraph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode));
    outputNode = innerGraph.addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode));
    inputNodeId = inputNode->nodeID.uid;
    outputNodeId = outputNode->nodeID.uid;

    muteParameter = new juce::AudioParameterBool (juce::ParameterID (muteId, 1), "Mute", false);
    bypassParameter = new juce::AudioParameterBool (juce::ParameterID (bypassId, 1), "Bypass", false);
    fadeTimeParameter = new juce::AudioParameterFloat (juce::ParameterID (fadeTimeId, 1),
                                                       "Mute/Bypass Fade Time",
                                                       juce::NormalisableRange<float> (0.0f, 1000.0f, 0.0f, 0.30103f),
                                                       10.0f,
                                                       makeAttributes ("ms", textOneDecimal));

    for (auto* parameter : {(juce::AudioProcessorParameter*) muteParameter,
                            (juce::AudioProcessorParameter*) bypassParameter,
                            (juce::AudioProcessorParameter*) fadeTimeParameter})
    {
        addParameter (parameter);
        parameter->addListener (this);
    }
}

Graph::~Graph()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    for (auto* node : innerGraph.getNodes())
        node->getProcessor()->removeListener (static_cast<juce::AudioProcessorListener*> (this));
}

//==============================================================================
void Graph::addProcessor (Processor* newProcessor)
{
    if (newProcessor == nullptr)
        return;

    const juce::ScopedLock sl (mutex);
    auto node = innerGraph.addNode (std::unique_ptr<juce::AudioProcessor> (newProcessor));
    jassert (node != nullptr);
    if (node == nullptr)
        return;

    newProcessor->setNodeId (node->nodeID.uid);
    newProcessor->juce::AudioProcessor::addListener (this);
    newProcessor->setNonRealtime (juce::AudioProcessor::isNonRealtime());
    prepareNode (*newProcessor);
    // A prepared graph has reset its nodes; one added since starts out the same.
    if (prepared)
        newProcessor->reset();

    for (int i = 0; i < newProcessor->getNumControlOutputs(); ++i)
        newProcessor->setControlOutputId (i, nextControlOutputId++);

    rebuildRenderPlan();
}

void Graph::connect (NodeId source, NodeId destination, int sourceChannel, int destinationChannel)
{
    const juce::ScopedLock sl (mutex);
    for (int k = 0; k < 2; ++k)
    {
        const juce::AudioProcessorGraph::Connection connection{{NodeID (source), sourceChannel + k},
                                                               {NodeID (destination), destinationChannel + k}};
        if (!innerGraph.addConnection (connection))
            break;
    }
    rebuildRenderPlan();
}

void Graph::rebuildRenderPlan()
{
    // Building allocates: only here, on the message thread, under the mutex. A
    // graph still being put together is planned once, when it is prepared.
    if (!prepared)
        return;

    renderPlan.build (innerGraph, inputNode->nodeID, outputNode->nodeID, currentBlockSize);

    // The inner graph's own renderer keeps float and double buffers for every
    // channel it routes, at the full block size: made only for a graph the plan
    // cannot render. From then on it prepares the nodes itself.
    if (!renderPlan.isUsable() && !innerGraphPrepared)
    {
        innerGraphPrepared = true;
        innerGraph.prepareToPlay (currentSampleRate, currentBlockSize);
    }
}

void Graph::prepareNode (juce::AudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (currentSampleRate, currentBlockSize);
    processor.prepareToPlay (currentSampleRate, currentBlockSize);
}

void Graph::prepareNodes()
{
    // As the inner graph would: nodes are released and prepared again when the
    // settings change, and left as they are when a host prepares them again.
    if (nodesPrepared && approximatelyEqual (nodesSampleRate, currentSampleRate) && nodesBlockSize == currentBlockSize)
        return;

    for (auto* node : innerGraph.getNodes())
        if (node != inputNode.get() && node != outputNode.get())
        {
            node->getProcessor()->releaseResources();
            prepareNode (*node->getProcessor());
        }
    nodesPrepared = true;
    nodesSampleRate = currentSampleRate;
    nodesBlockSize = currentBlockSize;
}

void Graph::releaseNodes()
{
    for (auto* node : innerGraph.getNodes())
        if (node != inputNode.get() && node != outputNode.get())
            node->getProcessor()->releaseResources();
    nodesPrepared = false;
}

void Graph::renderInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    nodeResetsPrepared = false;
    if (renderPlan.isUsable())
    {
        renderPlan.render (buffer);
        midi.clear();
    }
    else
        innerGraph.processBlock (buffer, midi);
}

juce::Array<Processor*> Graph::getChildren()
{
    const juce::ScopedLock sl (mutex);
    juce::Array<Processor*> children;
    for (auto* node : innerGraph.getNodes()) // kept in node-id order, i.e. order of adding
        if (auto* processor = dynamic_cast<Processor*> (node->getProcessor()))
            children.add (processor);
    return children;
}

void Graph::setPositionInfo (const juce::AudioPlayHead::PositionInfo& position)
{
    const juce::ScopedLock sl (mutex);
    for (auto* node : innerGraph.getNodes())
        if (auto* processor = dynamic_cast<Processor*> (node->getProcessor()))
            processor->setPositionInfo (position);
}

//==============================================================================
void Graph::updateLatency (bool recursive)
{
    // Neither the walk nor the report below holds this graph's mutex: a latency
    // report runs the parent's audioProcessorChanged, which takes the parent's
    // mutex, and the audio thread takes parent before child.
    if (recursive)
    {
        juce::Array<Processor*> pending = getChildren();
        for (int i = 0; i < pending.size(); ++i)
        {
            auto* processor = pending.getUnchecked (i);
            if (auto* graph = dynamic_cast<Graph*> (processor); graph != nullptr && graph != this)
                graph->updateLatency (false);

            // Depth first: a node's children come right after it.
            const auto grandChildren = processor->getChildren();
            pending.insertArray (i + 1, grandChildren.begin(), grandChildren.size());
        }
    }

    // Growing the dry delay or the preroll buffer allocates: grown ones are
    // made outside the mutex, which the audio thread takes, and only swapped
    // in under it (the old ones are freed after it).
    int latency = 0;
    for (;;)
    {
        decltype (dryDelay) grownDelay;
        juce::AudioBuffer<float> grownPreroll;
        int needed = 0, prerollLength = 0, prerollChannels = 0;
        juce::dsp::ProcessSpec spec{};
        {
            const juce::ScopedLock sl (mutex);
            settled.store (Settled::no);
            currentLatency = innerGraphPrepared ? innerGraph.getLatencySamples() : 0;
            latency = currentLatency;

            // Without latency the dry path is not delayed: no line until there is.
            needed = currentLatency > 0 ? 2 * (currentBlockSize + currentLatency) : 0;
            prerollLength = std::max (currentLatency, prerollBuffer.getNumSamples());
            prerollChannels = numBufferChannels();
            const bool delayFits = dryDelay.getMaximumDelayInSamples() >= needed;
            const bool prerollFits = prerollBuffer.getNumChannels() >= prerollChannels && prerollBuffer.getNumSamples() >= currentLatency;
            if (delayFits && prerollFits)
            {
                dryDelay.reset();
                dryDelay.setDelay ((float) std::min (currentLatency, dryDelay.getMaximumDelayInSamples()));
                break;
            }
            spec = {currentSampleRate, (juce::uint32) currentBlockSize, (juce::uint32) numDryChannels()};
        }

        if (needed > 0)
        {
            grownDelay.prepare (spec);
            grownDelay.setMaximumDelayInSamples (needed);
        }
        grownPreroll.setSize (prerollChannels, prerollLength);

        // Swapped in only if made for the settings that still hold; the check above then passes.
        const juce::ScopedLock sl (mutex);
        if (spec.sampleRate != currentSampleRate || (int) spec.maximumBlockSize != currentBlockSize || (int) spec.numChannels != numDryChannels() || prerollChannels != numBufferChannels())
            continue;
        if (needed > 0 && dryDelay.getMaximumDelayInSamples() < needed)
            std::swap (dryDelay, grownDelay);
        if (prerollBuffer.getNumChannels() < prerollChannels || prerollBuffer.getNumSamples() < prerollLength)
            std::swap (prerollBuffer, grownPreroll);
    }

    setLatencySamples (latency);
}

void Graph::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (!details.latencyChanged)
        return;

    {
        const juce::ScopedLock sl (mutex);

        // Adding and removing a node makes the inner graph rebuild its order and
        // recompute its latency; the further request covers an asynchronous rebuild.
        auto node = innerGraph.addNode (std::make_unique<PhaseInverter>());
        if (node != nullptr)
            innerGraph.removeNode (node.get());
        innerGraph.removeIllegalConnections();
        rebuildRenderPlan();
    }

    updateLatency (true);
}

//==============================================================================
void Graph::setRampLengthsFromFadeTime()
{
    // In double precision, with a hair of slack for a value that went through
    // the normalised range: 10 ms is 480 samples at 48 kHz, not 479.
    const auto samples = (double) fadeTimeParameter->get() / 1000.0 * currentSampleRate;
    const auto length = (int) std::floor (samples + 1.0e-3);
    dryRamp.reset (length);
    wetRamp.reset (length);
}

void Graph::growPrerollBuffer()
{
    if (prerollBuffer.getNumChannels() < numBufferChannels() || prerollBuffer.getNumSamples() < currentLatency)
        prerollBuffer.setSize (numBufferChannels(), std::max (currentLatency, prerollBuffer.getNumSamples()));
}

void Graph::resetNodes (bool waking)
{
    // Prepared off the message thread, the inner graph prepares its nodes for
    // new settings later, on that thread (a nested graph resets its own then).
    // Until then a reset would be one at the old settings (the reverb would
    // make its responses for those): nodes not at this graph's settings yet
    // are left to their preparing.
    for (auto* node : innerGraph.getNodes())
    {
        auto* processor = node->getProcessor();
        const auto awaitsPreparing = prepared && (!approximatelyEqual (processor->getSampleRate(), currentSampleRate) || processor->getBlockSize() != currentBlockSize);
        if (!awaitsPreparing)
        {
            // Every node but the graph's own input and output is a zufx::Processor.
            if (waking && node != inputNode.get() && node != outputNode.get())
                static_cast<Processor*> (processor)->resetAsGraphWakes();
            else
                processor->reset();
        }
    }
}

bool Graph::prepareNodeResets()
{
    if (nodeResetsPrepared)
        return true;

    bool ready = true;
    for (auto* node : innerGraph.getNodes())
        if (auto* processor = dynamic_cast<Processor*> (node->getProcessor()))
            ready = processor->prepareReset() && ready;
    nodeResetsPrepared = ready;
    return ready;
}

bool Graph::prepareReset()
{
    const juce::ScopedLock sl (mutex);
    return prepareNodeResets();
}

void Graph::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    settled.store (Settled::no);
    currentSampleRate = sampleRate;
    currentBlockSize = std::max (1, maximumBlockSize);

    setRampLengthsFromFadeTime();
    dryDelay.prepare ({sampleRate, (juce::uint32) currentBlockSize, (juce::uint32) numDryChannels()});
    dryBuffer.setSize (numBufferChannels(), currentBlockSize);
    growPrerollBuffer();

    innerGraph.setPlayConfigDetails (numGraphInputs(), numGraphOutputs, sampleRate, currentBlockSize);
    if (innerGraphPrepared)
        innerGraph.prepareToPlay (sampleRate, currentBlockSize);
    else
        prepareNodes();
    prepared = true;
    rebuildRenderPlan();

    // Settled where the parameters say, nodes kept from an earlier prepare included.
    reset();
    jumpToParameters();
}

void Graph::jumpToParameters()
{
    const juce::ScopedLock sl (mutex);
    resetRamps();
    for (auto* node : innerGraph.getNodes())
        if (node != inputNode.get() && node != outputNode.get())
            static_cast<Processor*> (node->getProcessor())->jumpToParameters();
}

void Graph::releaseResources()
{
    const juce::ScopedLock sl (mutex);
    settled.store (Settled::no);
    if (innerGraphPrepared)
        innerGraph.releaseResources();
    else
        releaseNodes();
    innerGraphPrepared = false;

    // A released inner graph has nothing to render (and would wait for ever in
    // non-realtime mode), so blocks give silence until the next prepare.
    prepared = false;
}

void Graph::resetRamps()
{
    settled.store (Settled::no);
    const bool muted = muteParameter->get();
    const bool bypassed = bypassParameter->get();
    dryRamp.setCurrentAndTargetValue (bypassed && !muted ? 1.0f : 0.0f);
    wetRamp.setCurrentAndTargetValue (muted || bypassed ? 0.0f : 1.0f);
    dryDelay.reset();
    prerollPending = false;
}

void Graph::reset()
{
    const juce::ScopedLock sl (mutex);
    resetRamps();
    resetNodes (false);
}

void Graph::resetAsGraphWakes()
{
    const juce::ScopedLock sl (mutex);
    resetRamps();
    // Muted or bypassed, the nodes go unprocessed until this graph wakes in
    // turn, which resets them then: a third of the suite's nodes sit in such
    // graphs (modules off, stages of other modes), all reset in one block.
    if (!muteParameter->get() && !bypassParameter->get())
        resetNodes (true);
}

void Graph::setNonRealtime (bool isNonRealtime) noexcept
{
    const juce::ScopedLock sl (mutex);
    // Hosts tell every block; the walk over the nodes is for a change only
    // (a node added since took the graph's flag as it came in).
    if (isNonRealtime == juce::AudioProcessor::isNonRealtime())
        return;
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    innerGraph.setNonRealtime (isNonRealtime);
    for (auto* node : innerGraph.getNodes())
        node->getProcessor()->setNonRealtime (isNonRealtime);
}

void Graph::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (mutex);
    settled.store (Settled::no);

    if (parameterIndex == fadeTimeParameter->getParameterIndex())
    {
        setRampLengthsFromFadeTime();
        return;
    }

    if (parameterIndex != muteParameter->getParameterIndex() && parameterIndex != bypassParameter->getParameterIndex())
        return;

    const bool muted = muteParameter->get();
    const bool bypassed = bypassParameter->get();
    dryRamp.setTargetValue (bypassed && !muted ? 1.0f : 0.0f);
    wetRamp.setTargetValue (muted || bypassed ? 0.0f : 1.0f);

    if (!muted && !bypassed)
    {
        resetNodes (true);
        if (currentLatency > 0)
            prerollPending = true;
    }
}

//==============================================================================
void Graph::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (mutex);

    if (!prepared)
    {
        buffer.clear();
        return;
    }

    // The dry buffers hold one prepared block; a longer block runs in pieces.
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= currentBlockSize)
    {
        processChunk (buffer, midi);
        return;
    }

    for (int start = 0; start < numSamples; start += currentBlockSize)
    {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (currentBlockSize, numSamples - start));
        processChunk (chunk, midi);
    }
}

void Graph::preroll() noexcept
{
    const int latency = currentLatency;
    prerollPending = false;
    if (prerollBuffer.getNumSamples() < latency)
        return;

    const int numChannels = prerollBuffer.getNumChannels();
    const int numDelayed = numDryChannels();

    // The last `latency` inputs, oldest first, read without moving the delay.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = prerollBuffer.getWritePointer (ch);
        for (int j = 0; j < latency; ++j)
            data[j] = ch < numDelayed ? dryDelay.popSample (ch, (float) (latency - j), false) : 0.0f;
    }
    dryDelay.setDelay ((float) latency);

    for (int start = 0; start < latency; start += currentBlockSize)
    {
        juce::AudioBuffer<float> chunk (prerollBuffer.getArrayOfWritePointers(), numChannels, start,
                                        std::min (currentBlockSize, latency - start));
        prerollMidi.clear();
        renderInner (chunk, prerollMidi);
    }
}

void Graph::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int latency = currentLatency;

    const bool ramping = dryRamp.isSmoothing() || wetRamp.isSmoothing();
    const bool active = wetRamp.getTargetValue() > 0.5f;
    const bool bypassed = dryRamp.getTargetValue() > 0.5f;

    if (latency > 0 && prerollPending)
        preroll();

    // Settled, without latency, a bypassed graph's output is its input and a
    // muted one's is silence: no dry copy is needed (a side-chain stays as it is).
    if (latency == 0 && !ramping && !active)
    {
        if (!bypassed)
            for (int ch = 0; ch < std::min (numChannels, numGraphOutputs); ++ch)
                buffer.clear (ch, 0, numSamples);
        // The nodes are reset as the graph wakes; once that is prepared, the
        // blocks until then may be left to the graph around this one.
        if (prepareNodeResets())
            settled.store (bypassed ? Settled::passes : Settled::silent);
        return;
    }

    const int numCopied = std::min (numChannels, dryBuffer.getNumChannels());
    if (latency > 0 || ramping || !active || numChannels > numGraphOutputs)
        for (int ch = 0; ch < numCopied; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    if (latency > 0)
    {
        for (int ch = 0; ch < std::min (numCopied, numDryChannels()); ++ch)
        {
            auto* dry = dryBuffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                dryDelay.pushSample (ch, dry[i]);
                dry[i] = dryDelay.popSample (ch);
            }
        }
    }

    const int numOutputs = std::min (numChannels, numGraphOutputs);

    if (ramping)
    {
        renderInner (buffer, midi);

        for (int i = 0; i < numSamples; ++i)
        {
            const float dryGain = dryRamp.getNextValue();
            const float wetGain = wetRamp.getNextValue();
            for (int ch = 0; ch < numOutputs; ++ch)
            {
                auto* out = buffer.getWritePointer (ch);
                out[i] = out[i] * wetGain + dryBuffer.getSample (ch, i) * dryGain;
            }
        }
    }
    else if (active)
    {
        renderInner (buffer, midi);
    }
    else if (bypassed)
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
        prepareNodeResets(); // the nodes are reset as the graph wakes
    }
    else
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            buffer.clear (ch, 0, numSamples);
        prepareNodeResets();
    }

    // A side-chain leaves the graph as it came in.
    for (int ch = numGraphOutputs; ch < numCopied; ++ch)
        buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
}

//==============================================================================
Graph::NodeId connectChain (Graph& graph, std::initializer_list<ChainLink> links)
{
    jassert (links.size() > 0);
    if (links.size() == 0)
        return 0;

    const juce::ScopedLock sl (graph.getMutex());
    auto previous = links.begin()->id;
    for (auto link = links.begin() + 1; link != links.end(); ++link)
    {
        graph.connect (previous, link->id);
        previous = link->id;
    }
    return previous;
}
} // namespace zufx
