#pragma once

#include "products/modules/ModulePanel.h"
#include "ui/DraggableParamValue.h"

class TargetedUndoManagerReference;

/** The de-esser's controls, in the suite and in Kelo DS: the amount knob, the frequency
    display and, of the product's own kind, the gain-reduction meter. The panel names
    them all for the layout tables. */
class DeEsserPanel : public ModulePanel
{
public:
    DeEsserPanel();

    void bind (juce::RangedAudioParameter* amount, juce::RangedAudioParameter* frequency,
               TargetedUndoManagerReference* undo);

    void setMeter (juce::Component& meter);

    SpriteKnob deEssKnob;
    DraggableParamValue deEssFreqValue;
};
