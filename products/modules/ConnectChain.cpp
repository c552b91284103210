/*
 * Joins neighbours in the list, so {a, b, c} gives a to b and b to c, while a single link connects
 * nothing and is returned.
 */
#include "ConnectChain.h"

zufx::Graph::NodeId connectChain (zufx::Graph& graph, std::initializer_list<ChainLink> links)
{
    jassert (links.size() > 0);
    if (links.size() == 0)
        return 0;

    const juce::ScopedLock graphLock (graph.getMutex());
    auto previous = links.begin()->id;
    for (auto link = links.begin() + 1; link != links.end(); ++link)
    {
        graph.connect (previous, link->id, 0, 0);
        previous = link->id;
    }
    return previous;
}
