/*
 * Polls a meter on a timer and, when the clamped level has changed, passes it to the widget and
 * repaints the owner.
 */
#include "ui/VolumeMeterBase.h"

#include "dsp/VolumeMeter.h"

VolumeMeterBase::VolumeMeterBase (juce::Component* ownerComponent)
    : owner (ownerComponent)
{
    startTimer (pollIntervalMs);
}

void VolumeMeterBase::setMeter (zufx::VolumeMeter* newMeter, int newChannel)
{
    meter = newMeter;
    channel = newChannel;
    owner->repaint();
}

bool VolumeMeterBase::hasWorkingSource() const
{
    return meter != nullptr && !meter->isRangeInvalid();
}

void VolumeMeterBase::timerCallback()
{
    if (meter == nullptr)
        return;
    const auto v = juce::jlimit (0.0f, 1.0f, meter->getLevel (channel));
    if (juce::approximatelyEqual (v, level))
        return;
    // Runs before level is updated, so an override still sees the old value there.
    setLevel (v);
    level = v;
    owner->repaint();
}
