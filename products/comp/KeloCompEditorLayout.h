#pragma once

#include <juce_core/juce_core.h>

/** Kelo Comp's editor layout as data, read by LayoutTable: its own rows and figures on
    the rows every single-module editor shares (IndividualEditorLayout), in the 420 × 560
    design space: the mode icons and labels, the meters, gate and knob, the overlay,
    colour display and glare, the value pop-ups and the tooltips. */
namespace KeloCompEditorLayout
{
juce::String getText();
}
