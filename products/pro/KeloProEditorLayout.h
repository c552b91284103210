#pragma once

/** The suite editor's layout as data, read by LayoutTable: every widget's member path,
    sprite and place in the 1094 × 700 design space, in stacking order, then the value
    editors, the tooltips and the preset pop-ups. Editing the design means editing this
    text only. */
namespace KeloProEditorLayout
{
const char* getText();
}
