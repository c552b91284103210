/*
 * Puts the effects module between the gain stages of the single-module base. Parameters are
 * created first, because buildGraph hands their pointers to the module. The graph is then built,
 * chained from input to output and passed to the base's finishBuild. Later parameter changes go
 * through the base before the Enhance bypass is updated.
 */
#include "KeloSFXAudioProcessor.h"
#include "KeloSFXAudioProcessorEditor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/VolumeMeter.h"
#include "ui/ResizableEditor.h"

juce::AudioProcessorEditor* KeloSFXAudioProcessor::createEditor()
{
    // The caller takes ownership of the new editor.
    return new ResizableEditor<KeloSFXAudioProcessorEditor> (*this);
}

juce::Array<ModeInfo> KeloSFXAudioProcessor::getModeList()
{
    return SfxModule::modeList ("KeloSFX");
}

void KeloSFXAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    IndividualAudioProcessor::createParameters (layout);
    // These follow the base's parameters in the layout, so moving them changes the parameter
    // order.
    addParameter (layout, sfxControlParameter, SfxModule::controlParameter.make());
    addParameter (layout, enhanceParameter, SfxModule::enhanceParameter.make());
}

// input, gain stage, the effects module, output stage.
void KeloSFXAudioProcessor::buildGraph()
{
    // Held until the function returns, so it covers the build, the wiring and finishBuild.
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    IndividualAudioProcessor::buildGraph();
    // Modes are the base's: the module gets no presets of its own, and no trim.
    sfx.build (mainGraph, {sfxControlParameter, enhanceParameter, nullptr}, {}, false);

    {
        // The graph's mutex is needed for the wiring only and is released at the end of this
        // block, before finishBuild.
        const juce::ScopedLock graphLock (mainGraph.getMutex());
        zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), inputGain, inputMeter, sfx.getGraph(), outputGain, outputMeter,
                                        mainGraph.getOutputNodeId()});
    }

    finishBuild (SfxModule::tag, {sfx.getGraph()}, onLoadPresetName);
}

void KeloSFXAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    // The null test covers a callback that comes before createParameters has set the pointer.
    if (enhanceParameter != nullptr && parameterIndex == enhanceParameter->getParameterIndex())
        sfx.updateEnhanceBypass();
}

juce::AudioProcessor* createKeloSFXProcessor()
{
    return KeloAudioProcessor::createStarted<KeloSFXAudioProcessor>();
}
