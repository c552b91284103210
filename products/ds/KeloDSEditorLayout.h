#pragma once

#include <juce_core/juce_core.h>

/** Kelo DS's editor layout as data, read by LayoutTable: its own rows and figures on the
    rows every single-module editor shares (IndividualEditorLayout, reduced: no gains or
    modes), in the 420 × 417 design space: the meter and knob, the frequency display with
    its glare, the knob's value pop-up and the tooltips. */
namespace KeloDSEditorLayout
{
juce::String getText();
}
