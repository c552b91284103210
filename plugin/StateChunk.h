#pragma once

#include "dsp/BoundedXml.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The binary block a host stores for a processor: the magic "VC2!", the
    XML text's length as a 32-bit little-endian number, the text (JUCE's
    single-line format) and a terminating zero; the layout of
    juce::AudioProcessor::copyXmlToBinary. */
class StateChunk
{
public:
    /** Replaces destData with the chunk of xml. */
    static void write (const juce::XmlElement& xml, juce::MemoryBlock& destData);

    /** The document of a chunk, or nullptr when the chunk is 8 bytes or
        shorter or longer than zufx::RefusableState::maximumChunkBytes (then
        unread), carries another magic, a length of 0 or less, or text that
        zufx::BoundedXml refuses or that does not parse. The text ends at the first zero within the length field
        and the given size; nothing past that zero is read. */
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    static constexpr juce::uint32 magic = 0x21324356; // "VC2!" read little-endian

    /** Where the text holds the current preset's group and name, which releases up to
        now wrote as references to surrogates for a file name of such bytes: read as U+FFFD
        there, so that a preset's name never costs the state. */
    static constexpr zufx::BoundedXml::CleanedAttribute presetNameAttributes[]{{"PRESET", "group"}, {"PRESET", "name"}};
};
