#include "KeloProAudioProcessor.h"

#include "dsp/Graph.h"

// Placeholder until the module is built: the graph passes its input through.
void KeloProAudioProcessor::buildDeEsserGraph()
{
    deEsserGraph = addNode<zufx::Graph> (mainGraph, "deEsserGraph", 1);
    deEsserGraph->connect (deEsserGraph->getInputNodeId(), deEsserGraph->getOutputNodeId());
}
