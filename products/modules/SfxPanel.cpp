/*
 * Registers the SFX and Enhance knobs by name, then binds each to its host parameter with a shared
 * undo reference.
 */
#include "products/modules/SfxPanel.h"

SfxPanel::SfxPanel()
{
    addControl ("sfxKnob", sfxKnob);
    addControl ("enhanceKnob", enhanceKnob);
}

void SfxPanel::bind (juce::RangedAudioParameter* control, juce::RangedAudioParameter* enhance,
                     TargetedUndoManagerReference* undo)
{
    sfxKnob.setControlParameter (control, undo);
    enhanceKnob.setControlParameter (enhance, undo);
}
