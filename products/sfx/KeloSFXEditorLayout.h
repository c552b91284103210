#pragma once

/** Kelo SFX's editor layout as data, read by LayoutTable: every widget's member path,
    image and place in the 420 × 521 design space, in stacking order, then the two knobs'
    value pop-ups, the tooltips and the preset pop-ups. */
namespace KeloSFXEditorLayout
{
const char* getText();
}
