#pragma once

/** Kelo Space's editor layout as data, read by LayoutTable: every widget's member path,
    image and place in the 420 × 633 design space, in stacking order, then the value
    pop-ups, the tooltips and the preset pop-ups. Editing the design means editing this
    text only. */
namespace KeloSpaceEditorLayout
{
const char* getText();
}
