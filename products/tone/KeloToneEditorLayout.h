#pragma once

/** Kelo Tone's editor layout as data, read by LayoutTable: every widget's member path,
    image and place in the 420 × 625 design space, in stacking order, the EQ curve's
    reference points, then the value pop-ups, the tooltips and the preset pop-ups.
    Editing the design means editing this text only. */
namespace KeloToneEditorLayout
{
const char* getText();
}
