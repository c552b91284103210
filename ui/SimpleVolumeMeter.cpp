/*
 * Polls a meter's level on a timer and paints it as a bar, repainting when the clamped level
 * moves. Parameter changes of the source arrive as listener calls and also end in a repaint. The
 * listener registration follows the source: setMeter moves it and the destructor ends it.
 */
#include "ui/SimpleVolumeMeter.h"

#include "ui/MessageThread.h"

#include <cmath>

SimpleMultiVolumeMeter<1>::SimpleMultiVolumeMeter()
    : pendingRepaint ([this] (std::uint32_t)
                      { repaint(); })
{
    startTimer (pollIntervalMs);
}

SimpleMultiVolumeMeter<1>::~SimpleMultiVolumeMeter()
{
    if (auto* m = meter.get())
        static_cast<juce::AudioProcessor*> (m)->removeListener (this);
}

// Resets channel to 0, so another channel has to be chosen after this call. The old level stays
// until the next poll.
void SimpleMultiVolumeMeter<1>::setMeter (zufx::VolumeMeter* newMeter)
{
    if (auto* m = meter.get())
        static_cast<juce::AudioProcessor*> (m)->removeListener (this);
    meter = newMeter;
    channel = 0;
    if (newMeter != nullptr)
        static_cast<juce::AudioProcessor*> (newMeter)->addListener (this);
    repaint();
}

void SimpleMultiVolumeMeter<1>::timerCallback()
{
    auto* m = meter.get();
    if (m == nullptr)
        return;
    // NaN passes the clamp, since both comparisons fail, and reaches paint, which then fills the
    // bar red.
    const auto v = juce::jlimit (0.0f, 1.0f, m->getLevel (channel));
    if (juce::approximatelyEqual (v, level))
        return;
    level = v;
    repaint();
}

juce::Rectangle<float> SimpleMultiVolumeMeter<1>::filledArea (juce::Rectangle<int> bar, int dir, float a)
{
    const auto b = bar.toFloat();
    switch (dir)
    {
        case fromLeft:
            return {b.getX(), b.getY(), a * b.getWidth(), b.getHeight()};
        case fromRight:
            return {b.getX() + (1.0f - a) * b.getWidth(), b.getY(), a * b.getWidth(), b.getHeight()};
        case fromTop:
            return {b.getX(), b.getY(), b.getWidth(), a * b.getHeight()};
        case fromBottom:
            // The bottom edge stays put: y 0, height 200 and a 0.25 give y 150, height 50.
            return {b.getX(), b.getY() + (1.0f - a) * b.getHeight(), b.getWidth(), a * b.getHeight()};
        default:
            return b;
    }
}

void SimpleMultiVolumeMeter<1>::paint (juce::Graphics& g)
{
    auto* m = meter.get();
    if (m == nullptr || m->isRangeInvalid() || !std::isfinite (level) || level < 0.0f || level > 1.0f)
    {
        g.setColour (juce::Colour (0xffff0000));
        g.fillRect (barBounds);
        return;
    }

    const auto area = filledArea (barBounds, direction, level);
    const bool horizontal = direction == fromLeft || direction == fromRight;
    // Length runs along the fill: a vertical bar 10 wide and 200 high draws nothing below level
    // 0.05.
    const float length = horizontal ? area.getWidth() : area.getHeight();
    const float thickness = horizontal ? area.getHeight() : area.getWidth();
    if (length < thickness)
        return; // a bar shorter than its thickness cannot have rounded ends

    g.setColour (findColour (meterColourId, false));
    g.fillRoundedRectangle (area, juce::jmin (cornerRadius, thickness / 2.0f));
}

void SimpleMultiVolumeMeter<1>::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    // The callback runs on the thread that changed the parameter, but repaint belongs to the
    // message thread.
    if (kelo::ui::isMessageThread())
        repaint();
    else
        pendingRepaint.raise (1);
}
