#include "plugin/StateChunk.h"

#include <juce_audio_processors/juce_audio_processors.h>

void StateChunk::write (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
}

std::unique_ptr<juce::XmlElement> StateChunk::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // Copy the text with a zero after it: UTF-8 decoding of a cut-off sequence
    // would otherwise read past the end of the host's block.
    const auto numBytes = (size_t) juce::jmin (length, sizeInBytes - 8);
    juce::HeapBlock<char> text (numBytes + 4, true);
    std::memcpy (text.get(), bytes + 8, numBytes);

    return juce::parseXML (juce::String::fromUTF8 (text.get(), (int) numBytes));
}
