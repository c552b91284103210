#pragma once

#include "convolution/OutputBlock.h"
#include "fft/AlignedBuffer.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace zuconv
{
class JobPool;

/** Carries the spectrum of one input partition to every output block it feeds. */
class ConvolutionJob
{
public:
    struct Item
    {
        OutputBlock::Ptr block;
        std::int64_t k = 0; // the block of the set that pairs with the output block
    };

    explicit ConvolutionJob (JobPool& owner);

    /** Copies the two input partitions from the ring, so that the job no
        longer depends on the ring being left alone until it runs. */
    void captureInput();
    /** The same, under the job's lock, unless done or transformed already. */
    void captureInputIfNeeded();

    /** Takes spectra of the same two partitions made elsewhere (2 x P floats each). */
    void useSpectra (const AlignedBuffer& left, bool leftLoud, const AlignedBuffer& right, bool rightLoud);

    /** Executes the next item; true while items remain. */
    bool execute();

    /** Where the next item's output block starts (noDeadline when none is left). */
    std::int64_t getNextStart();

    static constexpr std::int64_t noDeadline = (std::int64_t (1) << 62) - 1;

    /** -1, 0 or 1 by the deadline key: the job whose next output starts
        first compares greatest (larger transforms first at equal starts). */
    static int compare (ConvolutionJob* a, ConvolutionJob* b);

    void returnToPool();

    int order = 0;
    int fftSize = 0;
    const float* previousLeft = nullptr;
    const float* previousRight = nullptr;
    const float* currentLeft = nullptr;
    const float* currentRight = nullptr;
    /** Samples at the start of the two partitions that read as silence (input before the engine's start). */
    int silentLead = 0;
    int setIndex = 0;
    std::vector<Item> items;
    juce::CriticalSection mutex;
    JobPool& pool;
    AlignedBuffer work, spectrumLeft, spectrumRight;
    bool spectraReady = false;
    bool inputCaptured = false;
    size_t next = 0;
    /** The item count the job's buffers were sized for; kept under its pool's lock. */
    int itemsSized = 0;

private:
    std::int64_t getKey();
    void prepareSpectra();
    void accumulate (OutputBlock& block, std::int64_t k);

    bool inputSilent[2]{true, true};

    JUCE_DECLARE_NON_COPYABLE (ConvolutionJob)
};
} // namespace zuconv
