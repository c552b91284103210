#pragma once

#include "products/modules/ModulePanel.h"

#include <juce_graphics/juce_graphics.h>

/** The arithmetic of the suite editor's post-layout step, apart from the widgets: what
    the module panels and the editor derive from the positions the layout table gave.
    Kept as plain functions so that the derived figures can be checked without art. */
namespace SuiteEditorGeometry
{
/** Integer division that truncates toward zero, as the design's figures assume. */
constexpr int divTrunc (int a, int b) noexcept
{
    return a / b;
}

/** A sprite slider's travel: the frame rectangle at value 0 and the top-left point at 1. */
using Track = SliderTrack;

/** The high-pass and low-pass sliders (height h). */
Track filterSliderTrack (int height) noexcept;
/** The space colour slider (height h). */
Track spaceColorSliderTrack (int height) noexcept;

/** The gate slider after the layout gave its parts in editor coordinates. */
struct GateGeometry
{
    juce::Rectangle<int> meterBounds; // slider coordinates
    juce::Rectangle<int> thumb;       // slider coordinates, lowest position
    int thumbYAtZero = 0;
    int thumbYAtOne = 0;
    Track track;
};
GateGeometry gateGeometry (juce::Rectangle<int> slider, juce::Rectangle<int> meterBounds,
                           juce::Rectangle<int> thumb, juce::Rectangle<int> placeholder) noexcept;

/** The footer's face below its divider line, in editor coordinates. */
inline const juce::Rectangle<int> footerFace{0, 652, 1094, 48};

/** The footer while the suite is bypassed: its face under a shade of the footer's own
    colour, and the gain fields' text at about the same share of its normal contrast as
    the knobs' greyed look keeps. */
inline const juce::Colour footerShadeColour{0x80111216};
constexpr float gainFieldAlphaNormal = 0.6f;
constexpr float gainFieldAlphaDisabled = 0.3f;

/** A value display's text area: from x, the display's height, width less the margin and
    never negative. */
juce::Rectangle<int> textArea (juce::Rectangle<int> display, int x, int rightMargin) noexcept;

/** The gate threshold as shown in its value editor: one decimal place, or "-∞" at or below
    -79.9 dB; and back: "-inf..." (any case) or "-∞" give -80, otherwise the leading number. */
juce::String gateThresholdToText (float decibels);
float gateThresholdFromText (const juce::String& text);
constexpr float gateThresholdFloor = -80.0f;
} // namespace SuiteEditorGeometry
