#include "KeloSFXAudioProcessor.h"
#include "KeloSFXAudioProcessorEditor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/VolumeMeter.h"
#include "ui/ResizableEditor.h"

juce::AudioProcessorEditor* KeloSFXAudioProcessor::createEditor()
{
    return new ResizableEditor<KeloSFXAudioProcessorEditor> (*this);
}

juce::Array<ModeInfo> KeloSFXAudioProcessor::getModeList()
{
    return {ModeInfo{"PITCH WIDENER", "PitchWidener", 4, 0},
            ModeInfo{"CHORUS", "Chorus", 1, 1},
            ModeInfo{"TAPE SAT", "TapeSat", 5, 2},
            ModeInfo{"MEGA MOD", "MegaMod", 6, 3},
            ModeInfo{"PHASER", "Phaser", 2, 4},
            ModeInfo{"UNISON", "Unison", 7, 5},
            ModeInfo{"AMP", "Amp", 3, 6},
            ModeInfo{"ANALOG XL", "KeloSFX_SFX_AnalogXL", 8, -1},
            ModeInfo{"TUBE XL", "KeloSFX_SFX_TubeXL", 10, -1},
            ModeInfo{"TAPE XL", "KeloSFX_SFX_TapeXL", 9, -1},
            ModeInfo{"TELEPHONE", "Telephone", 0, 7}};
}

void KeloSFXAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    IndividualAudioProcessor::createParameters (layout);

    const auto percent = zufx::makeAttributes ("%", zufx::percentToIntegerText, zufx::percentFromText);
    auto add = [&] (juce::AudioParameterFloat*& ref, const char* id, const char* name)
    {
        auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, percent);
        ref = p.get();
        layout.add (std::move (p));
    };
    add (sfxControlParameter, Ids::sfxControl, "SFX Knob");
    add (enhanceParameter, Ids::enhance, "Enhance");
}

// input, gain stage, the effects module, output stage.
void KeloSFXAudioProcessor::buildGraph()
{
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    IndividualAudioProcessor::buildGraph();
    // Modes are the base's: the module gets no presets of its own, and no trim.
    sfx.build (mainGraph, {sfxControlParameter, enhanceParameter, nullptr}, {}, false);

    {
        const juce::ScopedLock graphLock (mainGraph.getMutex());
        zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), inputGain, inputMeter, sfx.sfxGraph, outputGain, outputMeter,
                                        mainGraph.getOutputNodeId()});
    }

    finishBuild (SfxModule::tag, {sfx.sfxGraph}, onLoadPresetName);
}

void KeloSFXAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    if (enhanceParameter != nullptr && parameterIndex == enhanceParameter->getParameterIndex())
        sfx.updateEnhanceBypass();
}
