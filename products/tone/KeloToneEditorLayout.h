#pragma once

#include <juce_core/juce_core.h>

/** Kelo Tone's editor layout as data, read by LayoutTable: its own rows and figures on
    the rows every single-module editor shares (IndividualEditorLayout), in the 420 × 625
    design space: the air glows, the mode icons and labels, the EQ controls and the
    curve's reference points, the overlay and glare, the value pop-ups and the tooltips.
    Editing the design means editing this text and the shared one only. */
namespace KeloToneEditorLayout
{
juce::String getText();
}
