#pragma once

#include "products/modules/ModulePanel.h"
#include "ui/DraggableParamValue.h"

class TargetedUndoManagerReference;

/** The Dynamics module's controls, in the suite and in Kelo Comp: the Comp knob, the
    colour display and, of the products' own kinds, the gate slider and the meters (the
    suite's gate slider carries its meter, Kelo Comp's stands beside one). The panel
    names them all for the layout tables. */
class DynamicsPanel : public ModulePanel
{
public:
    DynamicsPanel();

    void bind (juce::RangedAudioParameter* comp, juce::RangedAudioParameter* compColor,
               TargetedUndoManagerReference* undo);

    /** The product's gate slider (disabled while off, never greyed) and meters. */
    void setGateSlider (juce::Component& slider);
    void setCompMeter (juce::Component& meter);
    void setGateMeter (juce::Component& meter);

    SpriteKnob compKnob;
    DraggableParamValue compColorValue;
};
