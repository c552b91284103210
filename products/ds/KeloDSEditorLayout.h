#pragma once

/** Kelo DS's editor layout as data, read by LayoutTable: the header, the credit screen
    and the three de-esser controls in the 420 × 417 design space, in stacking order,
    then the knob's value pop-up, the tooltips and the preset pop-ups. */
namespace KeloDSEditorLayout
{
const char* getText();
}
