#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zufx
{
class VolumeMeter;
}

/** The 16 ms poll shared by the meter widgets: reads one channel of a meter
    processor as a position from 0 to 1 (what the audio thread last published,
    without a lock) and hands changes to the widget. A silent meter costs one
    reading per tick and no repaint. */
class VolumeMeterBase : public juce::Timer
{
public:
    static constexpr int pollIntervalMs = 16;

    explicit VolumeMeterBase (juce::Component* ownerComponent);
    ~VolumeMeterBase() override = default;

    /** The source stays owned by the processor's graph, which outlives the editor. */
    void setMeter (zufx::VolumeMeter* newMeter, int newChannel);
    zufx::VolumeMeter* getMeter() const noexcept { return meter; }

    void timerCallback() override;
    virtual void setLevel (float newLevel) = 0;

    /** A source whose scale is usable: the widgets show red otherwise. */
    bool hasWorkingSource() const;

protected:
    juce::Component* const owner;
    zufx::VolumeMeter* meter = nullptr;
    int channel = 0;
    float level = -1.0f; // the first reading always counts as a change
};
