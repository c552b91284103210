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

juce::Result KeloDSAudioProcessor::checkState (const juce::XmlElement& xml, bool fromPreset)
{
    // The other products' states all hold a parameter of their own, and the suite's its
    // own de-esser knobs. Without a mode to tell them apart, Kelo DS goes by its knobs: a
    // state that sets neither but sets something else is not ours, and taking it would
    // answer "loaded" while nothing of Kelo DS changed.
    if (valueTreeState != nullptr && deEsserAmountParameter != nullptr && deEsserFreqParameter != nullptr)
    {
        bool namesAKnob = false, namesAnotherParameter = false;
        for (auto* child : xml.getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
            if (id == deEsserAmountParameter->getParameterID() || id == deEsserFreqParameter->getParameterID())
                namesAKnob = true;
            else if (valueTreeState->getParameter (id) == nullptr)
                namesAnotherParameter = true;
        }

        if (namesAnotherParameter && !namesAKnob)
            return juce::Result::fail ("the state of another product (it sets neither de-esser knob)");
    }
    return IndividualAudioProcessor::checkState (xml, fromPreset);
}

bool KeloDSAudioProcessor::setStateFromXml (const juce::XmlElement& xml, bool fromPreset)
{
    return checkState (xml, fromPreset).wasOk() && IndividualAudioProcessor::setStateFromXml (xml, fromPreset);
}

juce::AudioProcessor* createKeloDSProcessor()
{
    return KeloAudioProcessor::createStarted<KeloDSAudioProcessor>();
}
