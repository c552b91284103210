#pragma once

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
};
} // namespace zufx
