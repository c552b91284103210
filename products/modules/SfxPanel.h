#pragma once

#include "products/modules/ModulePanel.h"

class TargetedUndoManagerReference;

/** The SFX module's controls, in the suite and in Kelo SFX: the SFX knob (how much of the
    mode's effect is heard) and the Enhance knob. */
class SfxPanel : public ModulePanel
{
public:
    SfxPanel();

    void bind (juce::RangedAudioParameter* control, juce::RangedAudioParameter* enhance,
               TargetedUndoManagerReference* undo);

    SpriteKnob sfxKnob, enhanceKnob;
};
