/*
 * Adds one level parameter and one gain node to the base and keeps the node following the
 * parameter. createParameters stores the parameter pointer and buildGraph the node pointer, both
 * of which parameterValueChanged uses later. Audio runs from the main graph's input through the
 * nested graph, which holds the gain, to the main output.
 */
#include "ReducedFixtureProcessor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/ParameterWrites.h"
#include "products/modules/AddNode.h"

namespace kelotest
{
void ReducedFixtureProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    IndividualAudioProcessor::createParameters (layout);
    auto level = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{levelId, 1}, "Reduced Level",
                                                              juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f);
    // The pointer is taken before the move empties level; from then on the layout owns the
    // parameter.
    levelParameter = level.get();
    layout.add (std::move (level));
}

void ReducedFixtureProcessor::buildGraph()
{
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    IndividualAudioProcessor::buildGraph();
    reducedGraph = addNode<zufx::Graph> (mainGraph, "reducedGraph", 1);
    reducedLevel = addNode<zufx::Gain> (*reducedGraph, "reducedLevel", zufx::plus24DecibelGain);
    zufx::connectChain (*reducedGraph, {reducedGraph->getInputNodeId(), reducedLevel, reducedGraph->getOutputNodeId()});
    zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), reducedGraph, mainGraph.getOutputNodeId()});

    finishBuild ("Dyn", {reducedGraph}, {});
}

void ReducedFixtureProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);
    // levelParameter is null until createParameters has run. newValue is normalised, so the gain
    // comes from get(), which gives 0 to 2.
    if (levelParameter != nullptr && parameterIndex == levelParameter->getParameterIndex())
        zufx::setIfDiffers (reducedLevel->getGainParameter(), levelParameter->get());
}

juce::AudioProcessor* createReducedFixtureProcessor()
{
    // Construct, then the second phase of the start.
    auto* processor = new ReducedFixtureProcessor();
    processor->init();
    return processor;
}
} // namespace kelotest
