#include "KeloDSAudioProcessor.h"
#include "KeloDSAudioProcessorEditor.h"

#include "dsp/Graph.h"
#include "ui/ResizableEditor.h"

juce::AudioProcessorEditor* KeloDSAudioProcessor::createEditor()
{
    return new ResizableEditor<KeloDSAudioProcessorEditor> (*this);
}

void KeloDSAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);
}

void KeloDSAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    IndividualAudioProcessor::createParameters (layout);

    addParameter (layout, deEsserAmountParameter, DeEsserModule::makeAmountParameter());
    addParameter (layout, deEsserFreqParameter, DeEsserModule::makeFrequencyParameter());
}

// The suite's de-esser graph between the root's input and output. It stays in
// the signal at every amount (the suite's idle bypass is the suite's dispatch).
void KeloDSAudioProcessor::buildGraph()
{
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    IndividualAudioProcessor::buildGraph();
    deEsser.build (mainGraph, {deEsserAmountParameter, deEsserFreqParameter});
    zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), deEsser.getGraph(), mainGraph.getOutputNodeId()});

    finishBuild (DeEsserModule::tag, {deEsser.getGraph()}, onLoadPresetName);
}

juce::AudioProcessor* createKeloDSProcessor()
{
    return KeloAudioProcessor::createStarted<KeloDSAudioProcessor>();
}
