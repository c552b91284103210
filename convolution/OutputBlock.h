#pragma once

#include "convolution/PoolableObject.h"
#include "fft/AlignedBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace zuconv
{
class ImpulseResponse;

/** Everything that falls on one stretch of output time for one block set:
    spectra accumulate until the last contribution, then the second half of
    the inverse transform is the output from start on. A block computed in
    one go (keepsHalf) holds only that half. */
class OutputBlock : public PoolableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OutputBlock>;

    /** newSize is the transform's; a block that keeps only the played half
        holds half as many floats per channel. */
    void init (int newSize, ImpulseResponse* response, int newSetIndex, bool keepOnlyHalf = false);

    /** Floats per channel a block of this transform size holds. */
    static size_t storageFor (int transformSize, bool keepOnlyHalf) noexcept
    {
        return (size_t) (keepOnlyHalf ? transformSize / 2 : transformSize);
    }

    /** The output from start on, size / 2 samples, once pending is 0. */
    const float* played (int channel) const noexcept
    {
        const auto& b = channel == 0 ? left : right;
        return b.data() + (keepsHalf ? 0 : size / 2);
    }

    AlignedBuffer left, right;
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
    juce::CriticalSection mutex;
};
} // namespace zuconv
