#pragma once

#include "dsp/MessageThreadFlags.h"
#include "dsp/VolumeMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Meter widgets drawn as a rounded bar in the look-and-feel's meter colour
    (the gain-reduction meters). The source is held by weak reference, so a
    processor that goes first leaves a red bar, not a dangling pointer. */
template <int N>
class SimpleMultiVolumeMeter;

template <>
class SimpleMultiVolumeMeter<1> : public juce::Component,
                                  public juce::Timer,
                                  public juce::AudioProcessorListener
{
public:
    static constexpr int meterColourId = 0x4001000;
    static constexpr int pollIntervalMs = 16;
    enum Direction
    {
        fromLeft = 0,
        fromRight,
        fromTop,
        fromBottom
    };

    SimpleMultiVolumeMeter();
    ~SimpleMultiVolumeMeter() override;

    void setMeter (zufx::VolumeMeter* newMeter);

    /** The filled part of the bar for a position, before the length test. */
    static juce::Rectangle<float> filledArea (juce::Rectangle<int> bar, int direction, float position);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::Rectangle<int> barBounds;
    int direction = fromBottom;
    float level = 0.0f;
    int channel = 0;
    float cornerRadius = 10000.0f;

protected:
    juce::WeakReference<zufx::VolumeMeter> meter;

private:
    zufx::MessageThreadFlags pendingRepaint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleMultiVolumeMeter)
};

class SimpleVolumeMeter : public SimpleMultiVolumeMeter<1>
{
public:
    void resized() override { barBounds = getLocalBounds(); }
};
