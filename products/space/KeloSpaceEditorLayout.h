#pragma once

#include <juce_core/juce_core.h>

/** Kelo Space's editor layout as data, read by LayoutTable: its own rows and figures on
    the rows every single-module editor shares (IndividualEditorLayout), in the 420 × 633
    design space: the mode icons and labels, the reverb and delay controls and meters, the
    overlay, value labels and glare, the value pop-ups and the tooltips. Editing the
    design means editing this text and the shared one only. */
namespace KeloSpaceEditorLayout
{
juce::String getText();
}
