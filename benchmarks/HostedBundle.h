#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kelobench
{
/** A bundle's first plug-in, created through JUCE's VST3 hosting as a host
    creates it, with every bus on; null when the bundle holds none. */
inline std::unique_ptr<juce::AudioPluginInstance> createHosted (juce::VST3PluginFormat& format, const juce::String& bundle,
                                                                double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    if (types.isEmpty())
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance != nullptr)
        instance->enableAllBuses();
    return instance;
}
} // namespace kelobench
