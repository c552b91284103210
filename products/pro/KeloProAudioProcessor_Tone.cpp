#include "KeloProAudioProcessor.h"

#include "dsp/Graph.h"

// Placeholder until the module is built: the graph passes its input through.
void KeloProAudioProcessor::buildToneGraph()
{
    toneGraph = addNode<zufx::Graph> (mainGraph, "toneGraph", 1);
    toneGraph->connect (toneGraph->getInputNodeId(), toneGraph->getOutputNodeId());
}
