#pragma once

#include "convolution/OutputBlock.h"
#include "fft/AlignedBuffer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace zuconv
{
class JobPool;
class WindowSpectra;

/** What a job needs only while it executes an item, rather than every job
    its own: the transforms' work space and, to compute an output block in
    one go, an input window and the accumulated spectrum (2^(order+1) floats
    each). Workers keep the work space per thread and share the rest in the
    process; an engine keeps one set for its audio thread. */
struct JobScratch
{
    AlignedBuffer window, accumulator, work;

    /** Room for partitions of this order (grow policy), work alone or all;
        zeroed: as pages that become resident only once used. */
    void grow (int order, bool workOnly, bool zeroed = false);
};

/** Carries the spectrum of one input partition to every output block it
    feeds; or, for a block set whose blocks are computed just in time,
    computes one output block of it from its input windows. */
class ConvolutionJob
{
public:
    struct Item
    {
        OutputBlock::Ptr block;
        std::int64_t k = 0; // the block of the set that pairs with the output block (the channel, for one computed in one go)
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
    /** Samples at the start of the two partitions (or of the stretch, for a
        block computed in one go) that read as silence (input before the engine's start). */
    int silentLead = 0;
    /** Computes its items' blocks in one go, one channel (the item's k) per
        item, each from the m + 1 partitions of input from stretchStart on in
        a ring (two channels of ringLength): block k of the set pairs with
        partitions m - 1 - k and m - k. The ring keeps them until the block is
        played, so nothing is copied. */
    bool computesBlock = false;
    const float* ringLeft = nullptr;
    const float* ringRight = nullptr;
    int ringLength = 0;
    int stretchStart = 0;
    /** Scratch for any thread but a worker (which has its own), sized by the
        engine, so that its audio thread never allocates for it. */
    JobScratch* ownerScratch = nullptr;
    int setIndex = 0;
    /** The spectra of the windows kept for every engine on the same history,
        and where the job's newest window (the two partitions it transforms,
        or the last two of its stretch) ends there; null or -1 for none. */
    WindowSpectra* windowSpectra = nullptr;
    std::int64_t windowEnd = -1;
    /** The engine's "nobody hears me now": a block finished meanwhile keeps its spectra (see OutputBlock::spectral). */
    const std::atomic<bool>* unheard = nullptr;
    std::vector<Item> items;
    juce::CriticalSection mutex;
    JobPool& pool;
    AlignedBuffer spectrumLeft, spectrumRight;
    bool spectraReady = false;
    bool inputCaptured = false;
    size_t next = 0;
    /** The item count the job's buffers were sized for; kept under its pool's lock. */
    int itemsSized = 0;

private:
    std::int64_t getKey();
    void prepareSpectra (JobScratch& scratch);
    void accumulate (OutputBlock& block, std::int64_t k, JobScratch& scratch);
    /** scratch: null when the thread has none of the size needed (the block then plays silence). */
    void computeBlock (OutputBlock& block, int channel, JobScratch* scratch);
    /** Null when a thread other than a worker has no scratch of the size needed. */
    JobScratch* scratchForThisThread (bool workOnly);
    /** The owner's scratch serves this thread: the job has one, and this is not a worker. */
    bool usesOwnerScratch() const noexcept;

    bool inputSilent[2]{true, true};

    JUCE_DECLARE_NON_COPYABLE (ConvolutionJob)
};
} // namespace zuconv
