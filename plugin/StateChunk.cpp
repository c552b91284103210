#include "plugin/StateChunk.h"

#include "dsp/RefusableState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

void StateChunk::write (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
}

std::unique_ptr<juce::XmlElement> StateChunk::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || (size_t) sizeInBytes > zufx::RefusableState::maximumChunkBytes)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // The text ends at the first zero, as JUCE reads it. Scanning for it rather
    // than trusting the length keeps the read inside the block even when a host
    // wrapper hands over a wrong size: a genuine chunk always carries its zero.
    const auto limit = (size_t) juce::jmin (length, sizeInBytes - 8);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    const auto numBytes = ::strnlen (text, limit);

    // Checked before JUCE's parser sees it: that parser can loop, recurse without limit
    // or read past the end of text that our writer never makes.
    return zufx::BoundedXml::parse (text, numBytes, nullptr, presetNameAttributes);
}
