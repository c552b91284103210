/*
 * Turns the rectangles of the layout into slider tracks, local coordinates and text areas. The
 * functions keep no state and work only on their arguments.
 */
#include "products/pro/SuiteEditorGeometry.h"

#include "ui/OutputGainText.h"

namespace SuiteEditorGeometry
{
Track filterSliderTrack (int h) noexcept
{
    // For h = 40, c is 3: the frame is 22 wide and travels from x = 5 to x = 156.
    const int c = divTrunc (h - 34, 2);
    return {{8 - c, 0, h - 18, h}, {c - (h - 18) + 175, 0}};
}

Track spaceColorSliderTrack (int h) noexcept
{
    const int c = divTrunc (h - 34, 2);
    return {{6 - c, 0, h - 18, h}, {c - (h - 18) + 185, 0}};
}

GateGeometry gateGeometry (juce::Rectangle<int> slider, juce::Rectangle<int> meter,
                           juce::Rectangle<int> thumb, juce::Rectangle<int> placeholder) noexcept
{
    GateGeometry g;
    const auto origin = slider.getPosition();
    g.meterBounds = meter - origin;
    g.thumb = thumb - origin;
    g.thumbYAtZero = g.thumb.getY();
    g.thumbYAtOne = placeholder.getY() - slider.getY();

    const int w = slider.getWidth();
    const int my = g.meterBounds.getY(), mw = g.meterBounds.getWidth(), mh = g.meterBounds.getHeight();
    // The frame is a square of side w whose centre stops half a meter width inside each meter end.
    // With w 20, my 10, mw 6 and mh 100, its top goes from 97 to 3, so its centre goes from 107 to
    // 13.
    g.track.start = {0, my + divTrunc (w, 2) + mh - divTrunc (mw, 2) - w, w, w};
    g.track.end = {0, my + divTrunc (mw, 2) - divTrunc (w, 2)};
    return g;
}

juce::Rectangle<int> textArea (juce::Rectangle<int> display, int x, int rightMargin) noexcept
{
    // The width is not reduced by x: a display 80 wide with x 10 and margin 15 gives 65, ending at
    // 75.
    return {x, 0, juce::jmax (0, display.getWidth() - rightMargin), display.getHeight()};
}

juce::String gateThresholdToText (float decibels)
{
    return OutputGainText::outputGainToText (decibels);
}

float gateThresholdFromText (const juce::String& text)
{
    return OutputGainText::outputGainFromText (text);
}
} // namespace SuiteEditorGeometry
