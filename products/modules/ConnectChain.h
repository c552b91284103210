#pragma once

#include "dsp/Graph.h"

#include <initializer_list>

/** One endpoint of a chain: a graph's own input or output id, or a node. */
struct ChainLink
{
    ChainLink (zufx::Graph::NodeId nodeId) noexcept
        : id (nodeId)
    {
    }
    ChainLink (const zufx::Processor* node) noexcept
        : id (node->getNodeId())
    {
    }

    zufx::Graph::NodeId id;
};

/** Connects each endpoint to the next on channel pair 0, under the graph's
    lock, and returns the last one, so that a branch can go on from there. */
zufx::Graph::NodeId connectChain (zufx::Graph& graph, std::initializer_list<ChainLink> links);
