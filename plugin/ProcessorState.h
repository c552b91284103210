#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class KeloAudioProcessor;

/** The processor's state as XML, the form it takes in a host's saved chunk and
    in a preset file: the parameters' live values formatted by the product, the
    plug-in's name and version, and (in a chunk only) the host's bypass and the
    current preset. Reading goes the other way, all or nothing: a document with
    one unusable part (stray text, a parameter without a complete number or a
    known choice name) changes nothing, since a half-applied chunk would leave
    a mix of two states. Parameters the document does not name keep their
    values. Kept apart from the processor so that the format reads in one place. */
class ProcessorState
{
public:
    /** The root tag of a saved state and of a preset file. */
    static constexpr const char* valueTreeType = "Kelo";
    /** The root attribute holding the host's bypass ("1" or "0") in a chunk. */
    static constexpr const char* hostBypassAttribute = "hostBypass";
    /** The attribute of a float's PARAM holding the normalised value the host set, in
        a chunk only, when the plain value converts back to another one. */
    static constexpr const char* normalisedAttribute = "normalised";

    explicit ProcessorState (KeloAudioProcessor& processor);

    /** The state; without the current preset and the parameters not saved in
        presets when forPreset. */
    std::unique_ptr<juce::XmlElement> write (bool forPreset) const;

    /** Applies a state, or changes nothing and says why when any part of it is
        unusable. From a preset, the parameters not loaded from presets, the
        host's bypass and the current preset are left alone; a chunk without
        the bypass loads as not bypassed. Only the parameters' values are taken:
        unknown attributes and elements are not saved again. */
    juce::Result read (const juce::XmlElement& xml, bool fromPreset) const;

    /** Whether read would apply the state, or why not; changes nothing. */
    juce::Result readable (const juce::XmlElement& xml, bool fromPreset) const;

private:
    juce::Result check (const juce::XmlElement& xml, bool fromPreset) const;

    KeloAudioProcessor& processor;
};
