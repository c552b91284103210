#pragma once

#include <juce_graphics/juce_graphics.h>

/** A single-module editor's layout: the rows every single-module editor shares (the
    header, the input and output gains with their meters, the mode display's controls,
    the credit screen, their tooltips and the preset pop-ups), kept once, and the rows
    and figures that are one product's own. getText joins them into the LayoutTable text
    in stacking order, so a product's layout file holds only what differs.

    A product on a base without gains and modes (Kelo DS) leaves their rows and tooltips
    out (withGainsAndModes). */
struct IndividualEditorLayout
{
    /** The shared gain and mode rows and their tooltips. */
    bool withGainsAndModes = true;
    /** The glow behind the mode display (an image name); empty for none. */
    juce::String glow;
    /** Rows between the glow and the header, lowest first. */
    juce::String underHeader;
    /** The product's rows over the shared mode controls (its mode icons and labels first)
        and under the credit screen. */
    juce::String controls;
    /** Top of the credit screen's three buttons, and of its version label. */
    int creditButtonsY = 0;
    int creditVersionY = 0;
    /** Top left of the credit screen's close button. */
    juce::Point<int> creditClose{15, 21};
    /** Rows over the credit screen (overlay, value displays, the glare), then the value
        pop-ups. */
    juce::String overlays;
    /** The product's tooltips, after the shared ones. */
    juce::String tooltips;

    /** The whole table, as LayoutTable reads it. */
    juce::String getText() const;
};
