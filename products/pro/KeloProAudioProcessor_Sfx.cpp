#include "KeloProAudioProcessor.h"

#include "dsp/Graph.h"

// Placeholder until the module is built: the graph passes its input through.
void KeloProAudioProcessor::buildSfxGraph()
{
    sfxGraph = addNode<zufx::Graph> (mainGraph, "sfxGraph", 1);
    sfxGraph->connect (sfxGraph->getInputNodeId(), sfxGraph->getOutputNodeId());
}
