#pragma once

#include "convolution/PoolableObject.h"
#include "fft/AlignedBuffer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace zuconv
{
class ImpulseResponse;

/** Everything that falls on one stretch of output time for one block set:
    spectra accumulate until the last contribution, then the second half of
    the inverse transform is the output from start on. A block computed in
    one go (keepsHalf) holds only that half, in two chunks of its pool's, so
    that the first goes back as soon as it has been played. */
class OutputBlock : public PoolableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OutputBlock>;

    /** A quarter of a transform's output: size / 4 samples of the left
        channel, then as many of the right. */
    struct Chunk : public PoolableObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Chunk>;
        AlignedBuffer samples;
    };

    /** newSize is the transform's; a block that keeps only the played half
        holds it in chunks, given to it by its pool. */
    void init (int newSize, ImpulseResponse* response, int newSetIndex, bool keepOnlyHalf = false);

    /** Floats per channel a block of this transform size holds itself. */
    static size_t storageFor (int transformSize, bool keepOnlyHalf) noexcept
    {
        return (size_t) (keepOnlyHalf ? 0 : transformSize);
    }

    /** The output from start + from on, once pending is 0; playedRun (from)
        samples of it are contiguous. */
    const float* played (int channel, int from) const noexcept
    {
        if (!keepsHalf)
            return (channel == 0 ? left : right).data() + size / 2 + from;
        const int quarter = size / 4;
        return chunks[(size_t) (from / quarter)]->samples.data() + channel * quarter + from % quarter;
    }

    int playedRun (int from) const noexcept { return keepsHalf ? size / 4 - from % (size / 4) : size / 2 - from; }

    /** Where a block computed in one go writes a half of its played output
        (size / 4 samples); null without the chunk. */
    float* chunkFor (int channel, int half) const noexcept
    {
        const auto& c = chunks[(size_t) half];
        return c != nullptr && c->samples.capacity() >= (size_t) size / 2 ? c->samples.data() + channel * (size / 4) : nullptr;
    }

    /** Gives back the chunks played in full once the output up to from has
        been mixed. Only once pending is 0: nobody writes them any more. */
    void releasePlayed (int from) noexcept
    {
        if (!keepsHalf)
            return;
        if (from >= size / 4)
            chunks[0] = nullptr;
        if (from >= size / 2)
            chunks[1] = nullptr;
    }

    AlignedBuffer left, right;
    /** The played half of a block computed in one go, from its pool. */
    std::array<Chunk::Ptr, 2> chunks;
    std::int64_t start = 0;
    std::atomic<bool> active{false};
    int size = 0; // of the transform
    bool keepsHalf = false;
    ImpulseResponse* ir = nullptr;
    int setIndex = 0;
    /** Contributions still missing; 0 publishes the finished output. */
    std::atomic<int> pending{0};
    /** Per channel, under mutex: a contribution is in the spectrum. Until then
        it holds whatever it held: the first one is stored, not added. */
    bool written[2]{false, false};
    /** Finished while nobody heard the engine: still the accumulated spectra,
        whose inverse (finishSpectra) is left to whoever plays the block.
        Written before pending is published as 0. */
    bool spectral = false;
    juce::CriticalSection mutex;

    /** Turns the accumulated spectra (of size points) into the played output. */
    void finishSpectra (AlignedBuffer& work) noexcept;
    /** The same for one channel: a thread that paces its work does one at a time. */
    void finishChannel (int channel, AlignedBuffer& work) noexcept;
};
} // namespace zuconv
