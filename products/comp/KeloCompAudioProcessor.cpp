#include "KeloCompAudioProcessor.h"
#include "KeloCompAudioProcessorEditor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/VolumeMeter.h"
#include "products/modules/ParameterReads.h"
#include "ui/ResizableEditor.h"

KeloCompAudioProcessor::KeloCompAudioProcessor() = default;

KeloCompAudioProcessor::~KeloCompAudioProcessor() = default;

juce::AudioProcessorEditor* KeloCompAudioProcessor::createEditor()
{
    return new ResizableEditor<KeloCompAudioProcessorEditor> (*this);
}

//==============================================================================
juce::Array<ModeInfo> KeloCompAudioProcessor::getModeList()
{
    return DynamicsModule::modeList ("KeloComp");
}

void KeloCompAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    IndividualAudioProcessor::createParameters (layout);
    addParameter (layout, gateParameter, DynamicsModule::gateParameter.make());
    addParameter (layout, compParameter, DynamicsModule::compParameter.make());
    addParameter (layout, compColorParameter, DynamicsModule::compColorParameter.make());
}

//==============================================================================
// input -> inputGain -> inputMeter -> dynamicsGraph -> outputGain -> outputMeter -> output
void KeloCompAudioProcessor::buildGraph()
{
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    IndividualAudioProcessor::buildGraph();

    // The suite's module node for node; no trim knob here, so its trim stays at
    // unity, and the modes are the base's.
    dynamics.build (mainGraph, {gateParameter, compParameter, compColorParameter, nullptr}, ModePresets{});

    {
        const juce::ScopedLock graphLock (mainGraph.getMutex());
        zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), inputGain, inputMeter, dynamics.getGraph(), outputGain, outputMeter,
                                        mainGraph.getOutputNodeId()});
    }

    // The editor shows the gate's level and the compressor's reduction.
    dynamics.forEachMeter ([this] (zufx::Graph& graph, zufx::VolumeMeter& meter)
                           { addViewedMeter (graph, &meter); });

    finishBuild (DynamicsModule::tag, {dynamics.getGraph()}, onLoadPresetName);
}

//==============================================================================
void KeloCompAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    if (compParameter != nullptr && parameterIndex == compParameter->getParameterIndex())
        dynamics.updateCompressorBypass();
}

void KeloCompAudioProcessor::loadBackgroundPresetForMode (int modeIndex)
{
    IndividualAudioProcessor::loadBackgroundPresetForMode (modeIndex);
    storeLookahead();
}

void KeloCompAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    IndividualAudioProcessor::prepareToPlay (sampleRate, maximumBlockSize);
    storeLookahead();
    updateLatency();
}

void KeloCompAudioProcessor::storeLookahead()
{
    // 0 before the first prepare: no rate yet. The rate this plug-in was prepared
    // with, not JUCE's, which a VST3 host writes on its own thread.
    extraLatencySamples = dynamics.lookaheadLatency (getPreparedSampleRate());
}

juce::AudioProcessor* createKeloCompProcessor()
{
    return KeloAudioProcessor::createStarted<KeloCompAudioProcessor>();
}
