/*
 * Asks the filter about each parameter and answers yes when there is none, since calling an empty
 * std::function would throw; nested contexts are never supplied.
 */
#include "plugin/BackgroundPresetLoadContext.h"

BackgroundPresetLoadContext::BackgroundPresetLoadContext (Filter parameterFilter)
    : filter (std::move (parameterFilter))
{
}

BackgroundPresetLoadContext::~BackgroundPresetLoadContext() = default;

bool BackgroundPresetLoadContext::shouldLoadParameter (juce::AudioProcessorParameter* parameter)
{
    return filter == nullptr || filter (parameter);
}

std::unique_ptr<zufx::Processor::PresetLoadContext> BackgroundPresetLoadContext::createNestedContext()
{
    return nullptr;
}
