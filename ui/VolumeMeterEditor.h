#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zufx
{
class VolumeMeter;

/** The meter processor's own diagnostic bar for one channel: level, 6 dB marks
    while "show6dB" is on, and the meter's markers. */
class VolumeMeterComponent : public juce::Component,
                             public juce::Timer
{
public:
    VolumeMeterComponent (VolumeMeter& meterToShow, int channelToShow);

    void paint (juce::Graphics& g) override;
    void timerCallback() override { repaint(); }

private:
    VolumeMeter& meter;
    const int channel;
};

/** What the meter processor's createView gives: both channels' bars. */
class VolumeMeterEditor : public juce::AudioProcessorEditor
{
public:
    explicit VolumeMeterEditor (VolumeMeter& meter);
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    VolumeMeterComponent channel0, channel1;
};
} // namespace zufx
