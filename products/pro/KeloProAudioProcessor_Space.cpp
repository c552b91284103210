#include "KeloProAudioProcessor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"

// Placeholder until the module is built: no returns, only the two route gains.
void KeloProAudioProcessor::buildSpaceGraph()
{
    spaceGraph = addNode<zufx::Graph> (mainGraph, "spaceGraph", 2);
    spacePreRoute = addNode<zufx::Gain> (mainGraph, "spacePreRoute");
    spacePostRoute = addNode<zufx::Gain> (mainGraph, "spacePostRoute");
}
