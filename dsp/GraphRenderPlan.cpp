/*
 * Renders the nodes of a juce::AudioProcessorGraph from a flat list of steps, with audio
 * connections turned into indices of shared channels. build orders the nodes, gives each input and
 * output a channel that is reused once its last reader is done, and records which channels are
 * summed where. render then walks the steps for each block: it places the inputs, fills each
 * node's view through applyFeed, runs the node through processNode and finally writes the outputs.
 * Steps hold plain pointers to processors and both functions use the same channels without a lock,
 * so build must not overlap render and must run again when nodes or connections change.
 */
#include "dsp/GraphRenderPlan.h"

#include "dsp/Processor.h"

#include <algorithm>
#include <map>
#include <set>

namespace zufx
{
namespace
{
using Node = juce::AudioProcessorGraph::Node;
using NodeID = juce::AudioProcessorGraph::NodeID;
using NodeAndChannel = juce::AudioProcessorGraph::NodeAndChannel;
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

// Collects every node upstream of child, however far, by walking the parents recursively. A parent
// whose set is already in known contributes that whole set instead of being walked again.
void addAncestors (NodeID child, std::set<NodeID>& ancestors, const std::map<NodeID, std::set<NodeID>>& known,
                   const std::map<NodeID, std::set<NodeID>>& parentsOf)
{
    const auto parents = parentsOf.find (child);
    if (parents == parentsOf.end())
        return;

    for (const auto parent : parents->second)
    {
        // A parent already in the set has been followed, so skipping it avoids repeated work where
        // branches rejoin and keeps the recursion finite.
        if (parent == child || !ancestors.insert (parent).second)
            continue;

        if (const auto cached = known.find (parent); cached != known.end())
            ancestors.insert (cached->second.begin(), cached->second.end());
        else
            addAncestors (parent, ancestors, known, parentsOf);
    }
}

// The inner graph's own order: nodes by id, each placed before the first node
// that depends on it. Keeping it keeps any effect nodes have on one another.
std::vector<Node*> orderNodes (const juce::AudioProcessorGraph& graph, const std::map<NodeID, std::set<NodeID>>& parentsOf)
{
    std::vector<Node*> order;
    std::map<NodeID, std::set<NodeID>> ancestorsOf;
    for (auto* node : graph.getNodes())
    {
        // Looks for the first placed node that has this one among its ancestors. With nodes 1, 2
        // and 3 and a connection from 3 to 2, the order grows from 1 to 1, 2, and then 3 goes in
        // before 2, giving 1, 3, 2.
        auto position = order.begin();
        for (; position != order.end(); ++position)
        {
            const auto& ancestors = ancestorsOf[(*position)->nodeID];
            if (ancestors.find (node->nodeID) != ancestors.end())
                break;
        }
        order.insert (position, node);
        addAncestors (node->nodeID, ancestorsOf[node->nodeID], ancestorsOf, parentsOf);
    }
    return order;
}
} // namespace

// Compiles the graph into steps, feeds and scratch channels. usable becomes true only at the last
// line, so each early return leaves a plan that must not be rendered, possibly with some steps
// already in it. It allocates freely and belongs off the audio thread.
void GraphRenderPlan::build (const juce::AudioProcessorGraph& graph, NodeID inputNode, NodeID outputNode, int maximumBlockSize)
{
    steps.clear();
    feeds.clear();
    outputFeeds.clear();
    sources.clear();
    channels.clear();
    numInputChannels = 0;
    numInPlaceInputs = 0;
    maximumSamples = 0;
    usable = false;

    std::vector<int> sourceChannels, inputScratch;
    std::vector<NodeAndChannel> firstSourceOf; // beside sourceChannels: whose output each one is
    std::set<NodeID> feedsSomeone;
    std::map<NodeAndChannel, std::vector<NodeAndChannel>> consumersOf; // by source
    std::map<NodeAndChannel, std::set<NodeAndChannel>> sourcesOf;      // by destination, in the inner graph's order
    std::map<NodeID, std::set<NodeID>> parentsOf;
    for (const auto& c : graph.getConnections())
    {
        // The plan carries audio only: MIDI connections neither order the nodes nor deliver
        // events, and render hands each node an empty MIDI buffer.
        if (c.source.isMIDI() || c.destination.isMIDI())
            continue;
        consumersOf[c.source].push_back (c.destination);
        feedsSomeone.insert (c.source.nodeID);
        sourcesOf[c.destination].insert (c.source);
        parentsOf[c.destination.nodeID].insert (c.source.nodeID);
    }

    const auto order = orderNodes (graph, parentsOf);
    std::map<NodeID, int> positionOf;
    for (size_t i = 0; i < order.size(); ++i)
        positionOf[order[i]->nodeID] = (int) i;

    // Latency is read only here, so a node that changes its latency later needs a new build for
    // this test to see it.
    for (auto* node : order)
        if (node->nodeID != inputNode && node->nodeID != outputNode && node->getProcessor()->getLatencySamples() != 0)
            return; // the inner graph delays the shorter branches; this plan does not

    // Scratch channels are taken at a node's position and given back after the
    // last node that reads them; the output node's sources are read at the end.
    const int endPosition = (int) order.size();
    std::map<NodeAndChannel, int> channelOf;
    // The extra entry at endPosition takes the channels the output node reads. The loop over
    // positions never gets there, so those channels are never handed out again and still hold
    // their audio when render mixes the outputs after the last step.
    std::vector<std::vector<int>> freedAfter ((size_t) endPosition + 1);
    std::vector<int> freeChannels;
    int numScratchChannels = 0;
    auto takeChannel = [&]
    {
        // A new channel is counted only when none is free, so numScratchChannels ends as the
        // largest number in use at once.
        if (freeChannels.empty())
            return numScratchChannels++;
        const auto channel = freeChannels.back();
        freeChannels.pop_back();
        return channel;
    };

    auto lastReaderOf = [&] (NodeAndChannel output)
    {
        // -1 means nothing reads this output. The output node counts as endPosition and not as its
        // own place in the order, because its sources are mixed only after all the steps have run.
        int last = -1;
        if (const auto consumers = consumersOf.find (output); consumers != consumersOf.end())
            for (const auto& consumer : consumers->second)
                last = std::max (last, consumer.nodeID == outputNode ? endPosition : positionOf[consumer.nodeID]);
        return last;
    };

    // Sums start from the source the inner graph would reuse in place: the first
    // one nothing reads after this input; the order of the adds is then its own.
    auto appendSources = [&] (NodeAndChannel destination, int position)
    {
        // A feed is a range in the flat sourceChannels list, so the sources of one destination
        // must be appended together, before those of the next.
        Feed feed;
        feed.firstSource = (int) sourceChannels.size();
        const auto found = sourcesOf.find (destination);
        if (found == sourcesOf.end())
            return feed;

        std::vector<NodeAndChannel> ordered (found->second.begin(), found->second.end());
        for (size_t i = 0; i < ordered.size() && ordered.size() > 1; ++i)
        {
            bool neededLater = false;
            for (const auto& consumer : consumersOf[ordered[i]])
            {
                const int at = positionOf[consumer.nodeID]; // the output node too: its own position, as the inner graph reads it
                if (at > position || (at == position && consumer.channelIndex != destination.channelIndex))
                    neededLater = true;
            }
            if (!neededLater)
            {
                // Moves source i to the front and keeps the others in order: A, B, C with i = 2
                // becomes C, A, B. The order matters because float sums round differently when
                // added in another order.
                std::rotate (ordered.begin(), ordered.begin() + (std::ptrdiff_t) i, ordered.begin() + (std::ptrdiff_t) i + 1);
                break;
            }
        }

        // A source that has not been given a channel by this point is left out of the sum.
        for (const auto& source : ordered)
            if (const auto channel = channelOf.find (source); channel != channelOf.end())
            {
                sourceChannels.push_back (channel->second);
                firstSourceOf.push_back (source);
            }
        feed.numSources = (int) sourceChannels.size() - feed.firstSource;
        return feed;
    };

    std::vector<int> stepChannelList;
    for (int position = 0; position < endPosition; ++position)
    {
        auto* node = order[(size_t) position];
        auto& processor = *node->getProcessor();

        if (node->nodeID == outputNode)
        {
            for (int ch = 0; ch < processor.getTotalNumInputChannels(); ++ch)
            {
                // The output node gets no step of its own, only these feeds, which render applies
                // once the nodes have run.
                auto feed = appendSources ({outputNode, ch}, position);
                feed.destination = ch;
                outputFeeds.push_back (feed);
            }
        }
        else if (node->nodeID == inputNode)
        {
            for (int ch = 0; ch < processor.getTotalNumOutputChannels(); ++ch)
            {
                inputScratch.push_back (takeChannel());
                channelOf[{inputNode, ch}] = inputScratch.back();
                // An input channel stays taken until its last reader; one that nothing reads is
                // given back right after this position.
                freedAfter[(size_t) std::max (position, lastReaderOf ({inputNode, ch}))].push_back (inputScratch.back());
            }
        }
        else if (auto* own = dynamic_cast<Processor*> (&processor);
                 own == nullptr || own->processesAudio() || feedsSomeone.count (node->nodeID) > 0)
        {
            // Reached by any foreign processor, and by a zufx one that processes audio or feeds
            // another node; a zufx node that does neither gets no step.
            const int numInputs = processor.getTotalNumInputChannels();
            const int numOutputs = processor.getTotalNumOutputChannels();
            // Inputs and outputs share channels because processBlock works in place, so a node
            // with 4 inputs and 2 outputs needs 4 channels, not 6.
            const int numChannels = numInputs == 0 && numOutputs == 0 ? 0 : std::max (1, std::max (numInputs, numOutputs));
            if (numChannels > maximumStepChannels)
                return; // more than a view holds without allocating

            Step step;
            step.node = node;
            step.processor = &processor;
            // A zufx processor that takes its mutex inside processBlock is not locked from
            // outside; for the others render holds the callback lock.
            step.lock = own == nullptr || !own->processBlockTakesMutex();
            // A processor with its own bypass parameter handles bypass inside processBlock, so the
            // node's bypass flag is followed only where there is no such parameter.
            step.heedsNodeBypass = processor.getBypassParameter() == nullptr;
            step.own = own != nullptr;
            if (own != nullptr)
            {
                // The range of channels to silence under node bypass: outputs beyond the main
                // bus's inputs. With 2 main inputs and 4 outputs, channels 2 and 3 are cleared
                // while 0 and 1 pass through.
                step.firstClearedWhenBypassed = (std::int8_t) processor.getMainBusNumInputChannels();
                step.endClearedWhenBypassed = (std::int8_t) numOutputs;
                if (const auto* settled = own->getSettledState())
                {
                    // The flag is kept as a distance in bytes from the start of the processor,
                    // where 0 stands for no flag. One that does not lie 1 to 65535 bytes in cannot
                    // be stored, and the plan is given up.
                    const auto offset = reinterpret_cast<const char*> (settled) - reinterpret_cast<const char*> (&processor);
                    if (offset <= 0 || offset > 0xffff)
                        return;
                    step.settledOffset = (std::uint16_t) offset;
                }
            }
            const int firstChannel = (int) stepChannelList.size();
            // In a very large graph this could wrap, but the size check near the end then returns
            // before the plan becomes usable.
            step.firstFeed = (std::uint16_t) feeds.size();
            step.numChannels = (std::uint8_t) numChannels;
            step.numOutputs = (std::uint8_t) std::min (numOutputs, numChannels);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                // Channels past the node's inputs get a feed without sources, which applyFeed
                // turns into silence, so nothing left in a reused channel reaches the node.
                auto feed = ch < numInputs ? appendSources ({node->nodeID, ch}, position) : Feed{};
                if (ch >= numInputs)
                    feed.firstSource = (int) sourceChannels.size();

                // A first source that only this input reads from now on is
                // processed where it lies instead of being copied.
                const auto first = feed.numSources > 0 ? firstSourceOf[(size_t) feed.firstSource] : NodeAndChannel{};
                // False when another input of this node, the output node or a later node still
                // reads the source, since processing in its channel would overwrite what they
                // need. Readers at earlier positions have already run.
                const bool onlyReader = feed.numSources > 0 && [&]
                {
                    for (const auto& consumer : consumersOf[first])
                        if ((consumer.nodeID == node->nodeID && consumer.channelIndex != ch) || consumer.nodeID == outputNode || (consumer.nodeID != node->nodeID && positionOf[consumer.nodeID] > position))
                            return false;
                    return true;
                }();
                auto& freedHere = freedAfter[(size_t) position];
                const auto firstChannel = feed.numSources > 0 ? sourceChannels[(size_t) feed.firstSource] : -1;
                const auto pending = std::find (freedHere.begin(), freedHere.end(), firstChannel);
                if (onlyReader && pending != freedHere.end())
                {
                    // Takes the channel over from its old owner. Left in the list, it would be
                    // freed after this position although it now holds this node's output, and
                    // another node could overwrite it.
                    freedHere.erase (pending);
                    feed.destination = firstChannel;
                    feed.inPlace = true;
                }
                else
                    feed.destination = takeChannel();
                feeds.push_back (feed);
                stepChannelList.push_back (feed.destination);
            }

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto channel = stepChannelList[(size_t) firstChannel + (size_t) ch];
                // The node leaves its outputs in the channels it was given, so later readers find
                // them there. Channels beyond its outputs carry nothing onward and are freed after
                // this position.
                if (ch < numOutputs)
                    channelOf[{node->nodeID, ch}] = channel;
                const auto last = ch < numOutputs ? lastReaderOf ({node->nodeID, ch}) : -1;
                freedAfter[(size_t) std::max (position, last)].push_back (channel);
            }
            steps.push_back (step);
        }

        // Channels are freed only once the whole step is laid out, so a copied input never lands
        // in a channel that another input of the same node still has to read.
        for (const auto channel : freedAfter[(size_t) position])
            freeChannels.push_back (channel);
    }

    // Taken first, the input channels are the plan's channels 0, 1, ... The
    // nodes may work in the buffer's own input channels as long as each output,
    // written to the buffer's channel of its number, is read by no output
    // written after it, nor by its own feed but as the first source.
    numInputChannels = (int) inputScratch.size();
    bool inPlace = true;
    for (int k = 0; k < numInputChannels; ++k)
        inPlace = inPlace && inputScratch[(size_t) k] == k;
    for (int output = 0; output < (int) outputFeeds.size() && inPlace; ++output)
    {
        const auto& feed = outputFeeds[(size_t) output];
        for (int i = 0; i < feed.numSources; ++i)
        {
            const auto channel = sourceChannels[(size_t) (feed.firstSource + i)];
            // With the two channels swapped, output 1 reads channel 0, which output 0 has already
            // overwritten, so 0 < 1 rules out working in place. A later source lying in the
            // output's own channel would be lost to the copy of the first source.
            if (channel < numInputChannels && (channel < output || (channel == output && i > 0)))
                inPlace = false;
        }
    }
    numInPlaceInputs = inPlace ? numInputChannels : 0;

    // Steps and feeds hold their indices in 16 bits: a graph past that renders through JUCE's.
    if (std::max ({feeds.size(), outputFeeds.size(), sourceChannels.size(), (size_t) numScratchChannels}) > 0xffff)
        return;

    // Sized before the pointers are taken, as resizing can move the memory. The minimum of one
    // channel and one sample keeps the buffer valid for an empty plan.
    scratch.setSize (std::max (1, numScratchChannels), std::max (1, maximumBlockSize));
    scratch.clear();
    for (int ch = 0; ch < numScratchChannels; ++ch)
        channels.push_back (scratch.getWritePointer (ch));
    sources.assign (sourceChannels.begin(), sourceChannels.end());
    maximumSamples = scratch.getNumSamples();
    // Reserves room for events here, so that a node adding a few does not have to allocate during
    // render.
    midi.ensureSize (512);
    usable = true;
}

// Runs one node on its view, in this order: a suspended processor gives silence, a bypassed node
// passes its main channels through, and anything else is processed. The caller holds the callback
// lock where the step asks for it.
void GraphRenderPlan::processNode (const Step& step, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) noexcept
{
    auto& processor = *step.processor;
    if (processor.isSuspended())
        audio.clear();
    else if (step.heedsNodeBypass && step.node->userRequestedBypass()) // isBypassed() without the virtual call
    {
        // A negative end means no range was recorded, so the processor's own bypass method decides
        // what happens.
        if (step.endClearedWhenBypassed < 0)
            processor.processBlockBypassed (audio, midi);
        else
            for (int ch = step.firstClearedWhenBypassed; ch < std::min ((int) step.endClearedWhenBypassed, audio.getNumChannels()); ++ch)
                audio.clear (ch, 0, audio.getNumSamples());
    }
    else
        processor.processBlock (audio, midi);
}

// Sets the destination to the first source and adds the others. With inPlace the destination
// already is the first source's channel, so only the adds remain.
void GraphRenderPlan::applyFeed (const Feed& feed, float* destination, int numSamples) const noexcept
{
    if (feed.numSources == 0)
    {
        juce::FloatVectorOperations::clear (destination, numSamples);
        return;
    }

    const auto* first = sources.data() + feed.firstSource;
    if (!feed.inPlace)
        juce::FloatVectorOperations::copy (destination, channels[(size_t) first[0]], numSamples);
    for (int i = 1; i < feed.numSources; ++i)
        juce::FloatVectorOperations::add (destination, channels[(size_t) first[i]], numSamples);
}

// Points the plan's input channels at the audio for this block and returns whether they lie in the
// caller's buffer. If so, the nodes overwrite that buffer as they run.
bool GraphRenderPlan::placeInputs (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Channels that share memory (a host may pass one for two) get copies.
    auto distinct = [&]
    {
        for (int ch = 1; ch < numInPlaceInputs; ++ch)
            for (int other = 0; other < ch; ++other)
                if (buffer.getReadPointer (ch) == buffer.getReadPointer (other))
                    return false;
        return true;
    };
    if (numInPlaceInputs > 0 && buffer.getNumChannels() >= numInPlaceInputs && distinct())
    {
        for (int ch = 0; ch < numInPlaceInputs; ++ch)
            channels[(size_t) ch] = buffer.getWritePointer (ch);
        return true;
    }

    for (int ch = 0; ch < numInputChannels; ++ch)
    {
        // The pointer is set back to scratch each time because an earlier block may have left it
        // aimed at a caller's buffer. Inputs the buffer does not have are silent.
        auto* destination = channels[(size_t) ch] = scratch.getWritePointer (ch);
        if (ch < buffer.getNumChannels())
            juce::FloatVectorOperations::copy (destination, buffer.getReadPointer (ch), numSamples);
        else
            juce::FloatVectorOperations::clear (destination, numSamples);
    }
    return false;
}

// Needs a usable plan, which it does not check. At most maximumSamples are rendered: with a
// maximum of 512, a buffer of 600 keeps its last 88 samples as they were, so longer blocks have to
// be split by the caller.
void GraphRenderPlan::render (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = std::min (buffer.getNumSamples(), maximumSamples);
    const bool inPlace = placeInputs (buffer, numSamples);

    // Between small blocks a host runs other work that evicts the nodes: asked
    // for all at once, their first lines (and a zufx node's own members, past
    // the base class) arrive together rather than one miss after another as
    // each node is reached; so do the channels the nodes work in.
    for (const auto& step : steps)
    {
        const auto* object = reinterpret_cast<const char*> (step.processor);
        __builtin_prefetch (object);
        __builtin_prefetch (object + 64);
        __builtin_prefetch (&step.processor->getCallbackLock());
        if (step.own)
        {
            __builtin_prefetch (object + sizeof (Processor)); // its own members, past the base class
            __builtin_prefetch (object + sizeof (Processor) + 64);
        }
        if (step.heedsNodeBypass)
            __builtin_prefetch (step.node);
        if (step.settledOffset != 0)
            __builtin_prefetch (object + step.settledOffset);
    }
    for (int ch = inPlace ? numInPlaceInputs : 0; ch < (int) channels.size(); ++ch)
    {
        const auto* channel = reinterpret_cast<const char*> (channels[(size_t) ch]);
        // One request per 64 bytes: 16 samples take one, and 64 samples or more take four, at
        // offsets 0, 64, 128 and 192.
        for (int offset = 0; offset < std::min (numSamples, 64) * (int) sizeof (float); offset += 64) // longer runs stream in
            __builtin_prefetch (channel + offset, 1);
    }

    for (const auto& step : steps)
    {
        float* view[maximumStepChannels];
        for (int i = 0; i < step.numChannels; ++i)
        {
            const auto& feed = feeds[(size_t) (step.firstFeed + i)];
            view[i] = channels[feed.destination];
            applyFeed (feed, view[i], numSamples);
        }

        auto& processor = *step.processor;
        // Suspension is tested first because a suspended node must be silent, whatever state it
        // settled in. A settled node is otherwise skipped without taking its lock.
        if (step.settledOffset != 0 && !processor.isSuspended())
        {
            const auto settled = settledOf (step)->load (std::memory_order_acquire);
            if (settled != Processor::Settled::no)
            {
                // In any other settled state the view stays as the feeds left it, so the node's
                // input passes straight on as its output.
                if (settled == Processor::Settled::silent)
                    for (int i = 0; i < step.numOutputs; ++i)
                        juce::FloatVectorOperations::clear (view[i], numSamples);
                continue;
            }
        }

        juce::AudioBuffer<float> audio (view, step.numChannels, numSamples);
        // All the nodes share this buffer, so it is emptied each time to keep one node's events
        // from reaching the next.
        midi.clear();

        if (step.lock)
        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            processNode (step, audio, midi);
        }
        else
            processNode (step, audio, midi);
    }

    // Outputs must be written in rising order, since the in-place check in build assumed it.
    // Channels of the buffer beyond the plan's outputs are cleared, which also removes any input
    // left in them.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        if (ch < (int) outputFeeds.size())
        {
            // An output already lying in its channel of the buffer only takes the other sources.
            auto feed = outputFeeds[(size_t) ch];
            // Set on a local copy because the answer depends on where this block's inputs were
            // placed, while the stored feed serves every block.
            feed.inPlace = inPlace && ch < numInPlaceInputs && feed.numSources > 0 && sources[(size_t) feed.firstSource] == ch;
            applyFeed (feed, buffer.getWritePointer (ch), numSamples);
        }
        else
            buffer.clear (ch, 0, numSamples);
    }
}
} // namespace zufx
