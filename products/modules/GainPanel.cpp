/*
 * Names the gain widgets for the layout and ties knobs and meters to the product's parameters and
 * level meters. The constructor does the naming, and bind connects the sources afterwards.
 */
#include "products/modules/GainPanel.h"

GainPanel::GainPanel()
{
    addControl ("inputKnob", inputKnob);
    addControl ("outputKnob", outputKnob);
    addControl ("inputGainEditor", inputGainEditor);
    addControl ("outputGainEditor", outputGainEditor);
    // Registers one name per channel: "inputMeter[0]" and "inputMeter[1]".
    addDisplays ("inputMeter", inputMeter);
    addDisplays ("outputMeter", outputMeter);
}

void GainPanel::bind (juce::RangedAudioParameter* inputGain, juce::RangedAudioParameter* outputGain,
                      zufx::VolumeMeter* inputLevel, zufx::VolumeMeter* outputLevel, TargetedUndoManagerReference* undo)
{
    inputKnob.setControlParameter (inputGain, undo);
    outputKnob.setControlParameter (outputGain, undo);
    // Both widgets of a pair share one VolumeMeter and differ only in the channel they show, 0 or
    // 1.
    for (int channel = 0; channel < 2; ++channel)
    {
        inputMeter[(size_t) channel].setMeter (inputLevel, channel);
        outputMeter[(size_t) channel].setMeter (outputLevel, channel);
    }
}
