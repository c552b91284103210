#pragma once

#include <juce_core/juce_core.h>

/** Kelo SFX's editor layout as data, read by LayoutTable: its own rows and figures on
    the rows every single-module editor shares (IndividualEditorLayout), in the 420 × 521
    design space: the mode icons and labels, the two knobs, the glare, the knobs' value
    pop-ups and tooltips. */
namespace KeloSFXEditorLayout
{
juce::String getText();
}
