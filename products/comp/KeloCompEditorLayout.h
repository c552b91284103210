#pragma once

/** Kelo Comp's editor layout as data, read by LayoutTable: every widget's member path,
    image and place in the 420 × 560 design space, in stacking order, then the value
    pop-ups, the tooltips and the preset pop-ups. */
namespace KeloCompEditorLayout
{
const char* getText();
}
