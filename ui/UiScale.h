#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The editor sizes a user can pick on the credit screen, and the rule that turns the
    "uiScale" setting into the size the host shows. One place, so that the wrapper, the
    size buttons and the tests agree. */
namespace UiScale
{
/** Percents of the five size buttons, smallest first. */
inline constexpr std::array<int, 5> percents{50, 80, 100, 120, 150};

/** "uiscale_" + percent: the component name of a size button. */
juce::String buttonName (int percent);

/** A positive setting is a fixed size; 0 or less lets the host resize freely. */
inline bool isFixed (int percent) noexcept
{
    return percent > 0;
}

/** The display scale of a fixed setting (percent / 100). */
inline float scaleOf (int percent) noexcept
{
    return (float) percent / 100.0f;
}

/** Design size × scale, to the nearest integer per dimension. */
juce::Rectangle<int> scaledBounds (juce::Rectangle<int> designBounds, float scale);

/** The factor that fits the design inside a wrapper of the given size: the smaller
    of the two ratios, so a slightly different aspect never spills over. */
float fitScale (juce::Rectangle<int> designBounds, int width, int height);
} // namespace UiScale
