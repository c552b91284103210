#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class KeloAudioProcessor;

/** The processor's state as XML, the form it takes in a host's saved chunk and
    in a preset file: the value tree's parameters with values formatted by the
    product, the plug-in's name and version, and (in a chunk) the current
    preset. Reading goes the other way and keeps every parameter the document
    does not name, or names with an unusable value, as it is. Kept apart from
    the processor so that the format reads in one place. */
class ProcessorState
{
public:
    /** The root tag of a saved state and of a preset file. */
    static constexpr const char* valueTreeType = "Kelo";

    explicit ProcessorState (KeloAudioProcessor& processor);

    /** The state; without the current preset and the parameters not saved in
        presets when forPreset. */
    std::unique_ptr<juce::XmlElement> write (bool forPreset) const;

    /** Applies a state; from a preset, the parameters not loaded from presets
        keep their values and the current preset is left alone. */
    void read (const juce::XmlElement& xml, bool fromPreset) const;

private:
    KeloAudioProcessor& processor;
};
