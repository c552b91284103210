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
