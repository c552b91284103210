#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelotest
{
/** Counts the value notifications one parameter sends while it lives. */
struct NotificationCounter : public juce::AudioProcessorParameter::Listener
{
    explicit NotificationCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~NotificationCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int count = 0;
};
} // namespace kelotest
