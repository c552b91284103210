/*
 * Registers the module's widgets under their layout names and binds the two it owns; the product
 * hands in the gate slider and the meters, which are stored by address.
 */
#include "products/modules/DynamicsPanel.h"

DynamicsPanel::DynamicsPanel()
{
    addControl ("compKnob", compKnob);
    addControl ("compColorValue", compColorValue);
}

void DynamicsPanel::bind (juce::RangedAudioParameter* comp, juce::RangedAudioParameter* compColor,
                          TargetedUndoManagerReference* undo)
{
    compKnob.setControlParameter (comp, undo);
    compColorValue.setControlParameter (compColor, undo);
}

void DynamicsPanel::setGateSlider (juce::Component& slider)
{
    // The static type Component picks the overload that disables without greying, even if the
    // object is a SpriteSlider.
    addControl ("gateSlider", slider);
}

void DynamicsPanel::setCompMeter (juce::Component& meter)
{
    addDisplay ("compMeter", meter);
}

void DynamicsPanel::setGateMeter (juce::Component& meter)
{
    addDisplay ("gateMeter", meter);
}
