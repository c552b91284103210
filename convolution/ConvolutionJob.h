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

    /** Executes the next item; true while items remain. A worker passes its
        own scratch; any other thread (null) uses the owner's. */
    bool execute (JobScratch* workerScratch = nullptr);

    /** For the one thread that holds the job out of any queue and paces it
        (the audio thread): does the next step of its next item, one channel's
        forward transform, the item's products or one channel's inverse of the
        block the item finished (the block is published after both). Returns
        the step's estimated cost (see stepCosts; 0 for an item whose block has
        gone, which is only skipped). */
    std::int64_t executeStep();

    /** Where the block the next step works for starts (noDeadline when
        nothing is left), and the step's estimated cost. For the thread that paces the job. */
    std::int64_t getNextStepStart() const noexcept;
    std::int64_t getNextStepCost() const noexcept;

    /** Calls step (start, cost) for each step executeStep has left for the
        items whose blocks start before the given position, in order. For the
        thread that paces the job. */
    template <typename Step>
    void forEachStepBefore (std::int64_t before, Step&& step) const noexcept
    {
        if (finishing != nullptr)
            for (int ch = finishedChannels; ch < 2; ++ch)
                step (finishing->start, transformCost());

        bool transformsLeft = !computesBlock;
        for (auto i = next; i < items.size(); ++i)
        {
            const auto* block = items[i].block.get();
            if (block == nullptr || !block->active.load (std::memory_order_relaxed))
                continue;
            if (block->start >= before)
                break;
            if (computesBlock)
            {
                step (block->start, transformCost() * 5); // a few windows and the inverse, for one channel
                continue;
            }
            for (int ch = 0; ch < 2 && transformsLeft; ++ch)
                if (!transformed[ch])
                    step (block->start, transformCost());
            transformsLeft = false;
            step (block->start, productsCost());
            // Its last contribution, as things stand: the inverse follows.
            if (block->pending.load (std::memory_order_relaxed) == 1)
                for (int ch = 0; ch < 2; ++ch)
                    step (block->start, transformCost());
        }
    }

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
    /** Scratch for any thread but a worker (which passes its own), sized by
        the engine, so that its audio thread never allocates for it. */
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
    bool spectraReady = false; // both channels transformed
    /** Per channel: the input is copied into its spectrum buffer; it is transformed there. */
    bool captured[2]{false, false};
    bool transformed[2]{false, false};
    size_t next = 0;
    /** The block a paced step's products finished, still to be transformed
        back (finishedChannels of its channels are) and published. */
    OutputBlock::Ptr finishing;
    int finishedChannels = 0;
    /** The items starting before this are the pacing thread's; the rest are
        left to whoever takes the job from its queue. */
    std::int64_t pacedBefore = 0;
    /** The item count the job's buffers were sized for; kept under its pool's lock. */
    int itemsSized = 0;

private:
    std::int64_t getKey();
    /** Rough costs of a step, in the same unit (about a nanosecond's work):
        a transform of one channel, and the products of both. */
    std::int64_t transformCost() const noexcept;
    std::int64_t productsCost() const noexcept { return 2 * (std::int64_t) fftSize; } // bound by memory, not arithmetic
    void captureChannel (int channel);
    void prepareSpectrum (int channel, JobScratch& scratch);
    void prepareSpectra (JobScratch& scratch);
    /** Adds the item's products to the block; true when they were its last
        contribution and finishLater left the inverse (and publishing) to the caller. */
    bool accumulate (OutputBlock& block, std::int64_t k, JobScratch& scratch, bool finishLater = false);
    /** Transforms back one more channel of the finishing block, publishing it after the last. */
    void finishOneChannel (JobScratch& scratch);
    /** scratch: null when the thread has none of the size needed (the block then plays silence). */
    void computeBlock (OutputBlock& block, int channel, JobScratch* scratch);
    /** The worker's scratch, grown as needed, or else the owner's; null when
        the owner has none of the size needed. */
    JobScratch* scratchFor (JobScratch* workerScratch, bool workOnly);

    bool inputSilent[2]{true, true};

    JUCE_DECLARE_NON_COPYABLE (ConvolutionJob)
};
} // namespace zuconv
