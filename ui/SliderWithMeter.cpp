#include "ui/SliderWithMeter.h"

#include <cmath>

SliderWithMeter::SliderWithMeter()
    : VolumeMeterBase (this)
{
    addAndMakeVisible (thumb);
    addChildComponent (thumbMaxPlaceholder);
}

void SliderWithMeter::updateFrame()
{
    // No travel yet: the thumb still sits where the layout put it, which is where the
    // travel is taken from, so an early call (an enablement change while the editor is
    // built) must not move it.
    if (thumbYAtZero == thumbYAtOne)
        return;
    const auto y = juce::roundToInt (getValue() * (thumbYAtOne - thumbYAtZero) + thumbYAtZero);
    thumb.setTopLeftPosition (thumb.getX(), y);
}

juce::Rectangle<float> SliderWithMeter::barFor (float level) const
{
    const auto b = meterBounds.toFloat();
    const float filled = b.getHeight() * level;
    if (filled < b.getWidth())
        return {};
    const float y = meterFromTop ? b.getY() : b.getY() + (1.0f - level) * b.getHeight();
    return {b.getX(), y, b.getWidth(), filled};
}

void SliderWithMeter::paint (juce::Graphics& g)
{
    if (hasWorkingSource() && std::isfinite (meterLevel) && meterLevel >= 0.0f && meterLevel <= 1.0f)
    {
        const auto bar = barFor (meterLevel);
        if (!bar.isEmpty())
        {
            g.setColour (meterColour);
            g.fillRoundedRectangle (bar, bar.getWidth() / 2.0f);
        }
    }
    else
    {
        g.setColour (juce::Colour (0xffff0000));
        g.fillRect (meterBounds);
    }
    paintOverlay (g);
}
