/*
 * Registers both controls by name on construction, before bind() attaches their parameters; the
 * meter is built elsewhere and joins them through setMeter().
 */
#include "products/modules/DeEsserPanel.h"

DeEsserPanel::DeEsserPanel()
{
    addControl ("deEssKnob", deEssKnob);
    addControl ("deEssFreqValue", deEssFreqValue);
}

void DeEsserPanel::bind (juce::RangedAudioParameter* amount, juce::RangedAudioParameter* frequency,
                         TargetedUndoManagerReference* undo)
{
    deEssKnob.setControlParameter (amount, undo);
    deEssFreqValue.setControlParameter (frequency, undo);
}

void DeEsserPanel::setMeter (juce::Component& meter)
{
    addDisplay ("deEssMeter", meter);
}
