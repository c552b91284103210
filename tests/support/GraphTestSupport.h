#pragma once

#include "dsp/Graph.h"
#include "dsp/ParamMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Helpers for the tests of graphs, modules and products: preset tables read from
// a subtree by node name, whole-subtree parameter snapshots, connections by node
// name and running one graph node on its own.
namespace kelotest
{
/** The node of that name anywhere below root, or nullptr. */
inline zufx::Processor* findNode (zufx::Processor& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findNode (*child, name))
            return found;
    }
    return nullptr;
}

/** The node of that name below root, writable and of type Node, for a test that
    runs, resets or walks one part of a product's graph on its own: the modules
    hand out their nodes read-only. Throws when there is none. */
template <typename Node = zufx::Processor>
Node& nodeNamed (zufx::Processor& root, const juce::String& name)
{
    auto* node = dynamic_cast<Node*> (findNode (root, name));
    if (node == nullptr)
        throw std::runtime_error (("no node " + name).toStdString());
    return *node;
}

/** Checks that a processor parameter holds the value a preset text gives it
    (through the parameter's own text conversion, as background presets load). */
inline void expectPresetValue (zufx::Processor& root, const juce::String& node, const juce::String& id, const juce::String& text)
{
    auto* processor = findNode (root, node);
    ASSERT_NE (processor, nullptr) << node;
    auto* p = processor->findParameter (id);
    ASSERT_NE (p, nullptr) << node << " " << id;
    EXPECT_NEAR (p->getValue(), p->getValueForText (text), 1.0e-5f)
        << node << " " << id << ": expected " << text << ", holds " << p->getCurrentValueAsText();
}

/** One row of a mode table: a node's parameter and its text in each mode;
    nullptr where the mode's preset has no such entry. */
template <size_t numModes>
struct ModeRow
{
    const char* node;
    const char* id;
    std::array<const char*, numModes> values;
};

/** Every parameter of every node below root, normalised, by "node/id". */
using NodeState = std::map<std::string, float>;

inline void collectState (zufx::Processor& root, NodeState& state)
{
    for (auto* child : root.getChildren())
    {
        for (auto* parameter : child->getParameters())
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                state[(child->getName() + "/" + p->getParameterID()).toStdString()] = p->getValue();
        collectState (*child, state);
    }
}

inline NodeState snapshot (zufx::Processor& root)
{
    NodeState state;
    collectState (root, state);
    return state;
}

/** A graph's connections as (source, channel, destination, channel), by node name. */
using Connection = std::tuple<juce::String, int, juce::String, int>;

inline std::set<Connection> connectionsOf (const zufx::Graph& graph)
{
    auto nameOf = [&graph] (juce::AudioProcessorGraph::NodeID id) -> juce::String
    {
        if (id.uid == graph.getInputNodeId())
            return "in";
        if (id.uid == graph.getOutputNodeId())
            return "out";
        if (auto* node = graph.getInnerGraph().getNodeForId (id))
            return node->getProcessor()->getName();
        return "?";
    };
    std::set<Connection> result;
    for (const auto& c : graph.getInnerGraph().getConnections())
        result.insert ({nameOf (c.source.nodeID), c.source.channelIndex, nameOf (c.destination.nodeID), c.destination.channelIndex});
    return result;
}

/** Stereo-pair connections (from, first channel, to, first channel) as the set connectionsOf gives. */
inline std::set<Connection> stereoPairs (std::initializer_list<Connection> pairs)
{
    std::set<Connection> result;
    for (const auto& [from, fromChannel, to, toChannel] : pairs)
        for (int k = 0; k < 2; ++k)
            result.insert ({from, fromChannel + k, to, toChannel + k});
    return result;
}

/** Whether node's own node in graph (its parent) is bypassed. */
inline bool isNodeBypassed (const zufx::Graph& graph, const zufx::Processor& node)
{
    return graph.getInnerGraph().getNodeForId (juce::AudioProcessorGraph::NodeID (node.getNodeId()))->isBypassed();
}

/** Each node, with the graph it sits in, bypassed or not as expected. */
using NodesInGraphs = std::vector<std::pair<const zufx::Graph*, const zufx::Processor*>>;

inline void expectNodesBypassed (const NodesInGraphs& nodes, bool bypassed)
{
    for (const auto& [graph, node] : nodes)
        EXPECT_EQ (isNodeBypassed (*graph, *node), bypassed) << node->getName();
}

inline juce::StringArray childNames (zufx::Processor& graph)
{
    juce::StringArray names;
    for (auto* child : graph.getChildren())
        names.add (child->getName());
    return names;
}

/** Runs one graph node by itself (the processor must be prepared). */
inline void processNode (zufx::Processor& node, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    node.processBlock (buffer, midi);
}

/** A mapper's targets in order, as "node/parameter id/flags" joined by commas. */
inline juce::String targetsOf (const zufx::ParamMapper* mapper)
{
    juce::StringArray names;
    for (const auto& t : mapper->getTargets())
        names.add (t.processor->getName() + "/" + t.parameter->getParameterID() + "/" + juce::String (t.flags));
    return names.joinIntoString (",");
}

/** Root mean square of one channel from a sample on. */
inline double rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int from = 0, int to = -1)
{
    if (to < 0)
        to = buffer.getNumSamples();
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / std::max (1, to - from));
}
} // namespace kelotest
