/*
 * Names the size buttons and converts between the design size and the size on screen.
 */
#include "ui/UiScale.h"

namespace UiScale
{
juce::String buttonName (int percent)
{
    return "uiscale_" + juce::String (percent);
}

juce::Rectangle<int> scaledBounds (juce::Rectangle<int> designBounds, float scale)
{
    return {0, 0,
            juce::roundToInt ((float) designBounds.getWidth() * scale),
            juce::roundToInt ((float) designBounds.getHeight() * scale)};
}

float fitScale (juce::Rectangle<int> designBounds, int width, int height)
{
    // An empty design would make the ratios below divide by zero.
    if (designBounds.isEmpty())
        return 1.0f;

    // For 800 by 400 in 400 by 300, the smaller of 0.5 and 0.75 gives 0.5.
    return juce::jmin ((float) width / (float) designBounds.getWidth(),
                       (float) height / (float) designBounds.getHeight());
}
} // namespace UiScale
