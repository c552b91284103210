#pragma once

#include "dsp/Graph.h"

#include <utility>

/** Creates a node, adds it to the graph (which takes ownership) and names it.
    Node names are stored in the background presets. */
template <typename ProcessorType, typename... Args>
ProcessorType* addNode (zufx::Graph& graph, const juce::String& name, Args&&... args)
{
    auto* node = new ProcessorType (std::forward<Args> (args)...);
    graph.addProcessor (node);
    node->setName (name);
    return node;
}

/** Adds a nested graph while a product builds, before it is prepared. The
    parent prepares what it adds at once, at defaults that the host's settings
    then replace: a graph left so would rebuild its order at every node added
    to it and reset each, and its nodes would make for those defaults what the
    host's prepare makes again (the reverb its responses). So it stays
    unprepared until the parent is prepared. */
inline zufx::Graph* addGraph (zufx::Graph& parent, const juce::String& name, int numInputBuses)
{
    auto* graph = addNode<zufx::Graph> (parent, name, numInputBuses);
    graph->releaseResources();
    return graph;
}
