#pragma once

#include "dsp/BoundedXml.h"

#include <cstddef>

namespace zufx
{
/** A processor whose state loads can be refused, for a format layer that must tell
    the host whether a state was taken: JUCE's setStateInformation says nothing. The
    processor judges its own chunks, so the layer need not read them again. */
class RefusableState
{
public:
    virtual ~RefusableState() = default;

    /** Loads a host's state chunk as setStateInformation does. False when the chunk
        was refused, and then nothing changed. */
    virtual bool loadStateChunk (const void* data, int sizeInBytes) = 0;

    /** The longest chunk a state may be: JUCE's binary XML ("VC2!", the text's length,
        the text and a zero) around the longest text BoundedXml passes. A longer one is
        refused on its size, before any of it is read. */
    static constexpr size_t maximumChunkBytes = 8 + BoundedXml::maximumBytes + 1;
};
} // namespace zufx
