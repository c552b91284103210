#pragma once

#include "dsp/Processor.h"

#include <functional>

/** The preset-load context of a background preset: lets through the
    parameters its filter accepts, or every parameter when it has none. */
class BackgroundPresetLoadContext : public zufx::Processor::PresetLoadContext
{
public:
    using Filter = std::function<bool (juce::AudioProcessorParameter*)>;

    explicit BackgroundPresetLoadContext (Filter parameterFilter = {});
    ~BackgroundPresetLoadContext() override;

    bool shouldLoadParameter (juce::AudioProcessorParameter* parameter) override;
    std::unique_ptr<zufx::Processor::PresetLoadContext> createNestedContext() override;

    Filter filter;
};
