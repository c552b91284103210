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
    the inverse transform is the output from start on. */
class OutputBlock : public PoolableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OutputBlock>;

    void init (int newSize, ImpulseResponse* response, int newSetIndex);

    AlignedBuffer left, right;
    std::int64_t start = 0;
    std::atomic<bool> active{false};
    int size = 0;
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
