#include "KeloProAudioProcessor.h"

#include "dsp/Graph.h"

// Placeholder until the module is built: the graph passes its input through.
void KeloProAudioProcessor::buildDynamicsGraph()
{
    dynamicsGraph = addNode<zufx::Graph> (mainGraph, "dynamicsGraph", 1);
    dynamicsGraph->connect (dynamicsGraph->getInputNodeId(), dynamicsGraph->getOutputNodeId());
}
