#pragma once

#include "ui/SpriteComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The change of picture in a mode display, one code path for the suite's module panels
    and the single-module editors: of one icon and one label per mode, only the current
    mode's shows. On a change the outgoing icon rises and fades while the incoming one
    rises from below into the icons' home, and the labels cross-fade. */
struct ModeIconAnimation
{
    static constexpr int durationMs = 233;
    static constexpr int risePixels = 12;

    /** Shows the icon and label at position current (-1: none). Running animations of the
        pairs jump to their end first, so a burst ends on its last mode. Without animate
        only the opacities change; home is where the layout put the first icon. */
    static void show (const juce::OwnedArray<SpriteComponent>& icons, const juce::OwnedArray<SpriteComponent>& labels,
                      int current, juce::Point<int> home, bool animate, int milliseconds = durationMs,
                      int rise = risePixels);

    /** Stops the pairs' animations where they are (before the widgets go). */
    static void cancel (const juce::OwnedArray<SpriteComponent>& icons, const juce::OwnedArray<SpriteComponent>& labels);
};
