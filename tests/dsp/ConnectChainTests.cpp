/*
 * Wires small graphs of named gains with connectChain and compares the resulting connections with
 * a literal set. A chain may mix node ids and processors, joins neighbours on channels 0 and 1,
 * and yields the id of its last endpoint, which can start a further chain. Connections are
 * flattened to name and channel tuples so that failures read clearly.
 */
#include "dsp/Graph.h"

#include "dsp/Gain.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace
{
using Connection = std::tuple<juce::String, int, juce::String, int>;

zufx::Gain* addGain (zufx::Graph& graph, const char* name)
{
    auto* gain = new zufx::Gain();
    graph.addProcessor (gain);
    gain->setName (name);
    return gain;
}

std::set<Connection> connectionsOf (const zufx::Graph& graph)
{
    // The input and output ids are answered first, so only the gains need a processor lookup. The
    // ids come from the graph's own connections, so there is a node to dereference.
    auto nameOf = [&graph] (juce::AudioProcessorGraph::NodeID id) -> juce::String
    {
        if (id.uid == graph.getInputNodeId())
            return "in";
        if (id.uid == graph.getOutputNodeId())
            return "out";
        return graph.getInnerGraph().getNodeForId (id)->getProcessor()->getName();
    };
    // The set makes the order of connecting irrelevant, but gains sharing a name would merge, so
    // names within a test must differ.
    std::set<Connection> result;
    for (const auto& c : graph.getInnerGraph().getConnections())
        result.insert ({nameOf (c.source.nodeID), c.source.channelIndex, nameOf (c.destination.nodeID), c.destination.channelIndex});
    return result;
}
} // namespace

TEST (ConnectChain, ConnectsEachEndpointToTheNextOnBothChannelsAndReturnsTheLast)
{
    zufx::Graph graph (1);
    auto* a = addGain (graph, "a");
    auto* b = addGain (graph, "b");
    auto* c = addGain (graph, "c");

    EXPECT_EQ (zufx::connectChain (graph, {graph.getInputNodeId(), a, b, graph.getOutputNodeId()}), graph.getOutputNodeId());
    // A branch goes on from where another chain ended.
    const auto end = zufx::connectChain (graph, {a, c});
    EXPECT_EQ (end, c->getNodeId());
    zufx::connectChain (graph, {end, graph.getOutputNodeId()});

    const std::set<Connection> expected{
        {"in", 0, "a", 0}, {"in", 1, "a", 1}, {"a", 0, "b", 0}, {"a", 1, "b", 1}, {"b", 0, "out", 0}, {"b", 1, "out", 1}, {"a", 0, "c", 0}, {"a", 1, "c", 1}, {"c", 0, "out", 0}, {"c", 1, "out", 1}};
    EXPECT_EQ (connectionsOf (graph), expected);
}

TEST (ConnectChain, OneEndpointConnectsNothing)
{
    zufx::Graph graph (1);
    auto* a = addGain (graph, "a");
    EXPECT_EQ (zufx::connectChain (graph, {a}), a->getNodeId());
    EXPECT_TRUE (connectionsOf (graph).empty());
}
