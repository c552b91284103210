#include "convolution/ConvolutionJob.h"

#include "convolution/ImpulseResponse.h"
#include "convolution/JobPool.h"
#include "convolution/WindowSpectra.h"
#include "fft/FFT.h"
#include "fft/FFTEngine_pffft_Setups.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zuconv
{
namespace
{
/** The scratch of the blocks computed in one go on the workers, shared by
    the process: an item takes a set and hands it back. The process keeps at
    most maxSets: however many engines and workers there are, the memory
    stays that of two sets, and a worker that finds none free waits the
    length of an item for one. */
class SharedScratch
{
public:
    static constexpr int maxSets = 2;

    explicit SharedScratch (int order)
    {
        auto& sets = freeSets();
        {
            std::unique_lock<std::mutex> sl (sets.mutex);
            sets.handedBack.wait (sl, [&sets]
                                  { return !sets.list.empty() || sets.made < maxSets; });
            if (!sets.list.empty())
            {
                taken = std::move (sets.list.back()); // the last handed back: resident already
                sets.list.pop_back();
            }
            else
            {
                ++sets.made;
            }
        }
        if (taken == nullptr)
            taken = std::make_unique<JobScratch>();
        taken->grow (order, false);
    }

    ~SharedScratch()
    {
        auto& sets = freeSets();
        {
            const std::lock_guard<std::mutex> sl (sets.mutex);
            sets.list.push_back (std::move (taken));
        }
        sets.handedBack.notify_one();
    }

    JobScratch* get() const noexcept { return taken.get(); }

private:
    struct FreeSets
    {
        std::mutex mutex;
        std::condition_variable handedBack;
        std::vector<std::unique_ptr<JobScratch>> list;
        int made = 0;
    };
    static FreeSets& freeSets()
    {
        static FreeSets sets;
        return sets;
    }

    std::unique_ptr<JobScratch> taken;
};
} // namespace

void JobScratch::grow (int order, bool workOnly, bool zeroed)
{
    auto size = [zeroed] (AlignedBuffer& buffer, size_t numFloats)
    { zeroed ? buffer.growZeroed (numFloats) : buffer.grow (numFloats); };
    const auto n = (size_t) 2 << order;
    size (work, n + 2);
    if (workOnly)
        return;
    size (window, n);
    size (accumulator, n);
}

ConvolutionJob::ConvolutionJob (JobPool& owner)
    : pool (owner)
{
    FFTEngine_pffft_Setups::getInstance();
}

std::int64_t ConvolutionJob::getKey()
{
    const juce::ScopedLock sl (mutex);
    std::int64_t size = 0;
    if (!items.empty())
    {
        // Every item's block has the job's size; executed items no longer hold theirs.
        const auto& b = next < items.size() ? items[next].block : items.front().block;
        size = b != nullptr ? b->size : fftSize;
    }
    const std::int64_t start = next < items.size() ? items[next].block->start : noDeadline;
    return size - start;
}

std::int64_t ConvolutionJob::getNextStart()
{
    const juce::ScopedLock sl (mutex);
    return next < items.size() && items[next].block != nullptr ? items[next].block->start : noDeadline;
}

int ConvolutionJob::compare (ConvolutionJob* a, ConvolutionJob* b)
{
    // One job's lock at a time: two jobs are never locked together.
    const auto ka = a->getKey();
    const auto kb = b->getKey();
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

void ConvolutionJob::returnToPool()
{
    pool.release (this);
}

void ConvolutionJob::captureInput()
{
    for (int ch = 0; ch < 2; ++ch)
        captureChannel (ch);
}

void ConvolutionJob::captureChannel (int ch)
{
    const auto P = (size_t) fftSize / 2;
    auto& buffer = ch == 0 ? spectrumLeft : spectrumRight;
    buffer.grow ((size_t) fftSize);
    std::memcpy (buffer.data(), ch == 0 ? previousLeft : previousRight, P * sizeof (float));
    std::memcpy (buffer.data() + P, ch == 0 ? currentLeft : currentRight, P * sizeof (float));
    if (silentLead > 0)
        std::memset (buffer.data(), 0, std::min ((size_t) silentLead, 2 * P) * sizeof (float));
    captured[ch] = true;
}

void ConvolutionJob::captureInputIfNeeded()
{
    const juce::ScopedLock sl (mutex);
    // A block computed in one go reads input the ring keeps until it is played.
    if (computesBlock)
        return;
    for (int ch = 0; ch < 2; ++ch)
        if (!transformed[ch] && !captured[ch])
            captureChannel (ch);
}

void ConvolutionJob::useSpectra (const AlignedBuffer& left, bool leftLoud, const AlignedBuffer& right, bool rightLoud)
{
    const juce::ScopedLock sl (mutex);
    const auto n = (size_t) fftSize;
    spectrumLeft.grow (n);
    spectrumRight.grow (n);
    std::memcpy (spectrumLeft.data(), left.data(), n * sizeof (float));
    std::memcpy (spectrumRight.data(), right.data(), n * sizeof (float));
    inputSilent[0] = !leftLoud;
    inputSilent[1] = !rightLoud;
    captured[0] = captured[1] = transformed[0] = transformed[1] = spectraReady = true;
}

std::int64_t ConvolutionJob::transformCost() const noexcept
{
    return (std::int64_t) fftSize * (order + 1) / 4; // fftSize is 2^(order + 1)
}

void ConvolutionJob::prepareSpectrum (int ch, JobScratch& scratch)
{
    if (transformed[ch])
        return;

    // Input before the engine's start reads as silence: such a window is this engine's alone.
    const bool kept = windowSpectra != nullptr && windowEnd >= 0 && silentLead == 0;
    auto& spectrum = ch == 0 ? spectrumLeft : spectrumRight;
    if (spectrum.capacity() < (size_t) fftSize)
        captureChannel (ch); // grows it: never for a job its pool has sized
    // Kept already: the input need not be copied.
    const auto found = kept ? windowSpectra->fetch (order, windowEnd, ch, spectrum.data()) : WindowSpectra::Found::missing;
    if (found != WindowSpectra::Found::missing)
    {
        inputSilent[ch] = found == WindowSpectra::Found::silent;
    }
    else
    {
        if (!captured[ch])
            captureChannel (ch);
        inputSilent[ch] = !forwardFFT (scratch.work, order + 1, spectrum, spectrum);
        if (kept)
            windowSpectra->keep (order, windowEnd, ch, spectrum.data(), !inputSilent[ch]);
    }
    transformed[ch] = true;
    spectraReady = transformed[0] && transformed[1];
}

void ConvolutionJob::prepareSpectra (JobScratch& scratch)
{
    for (int ch = 0; ch < 2; ++ch)
        prepareSpectrum (ch, scratch);
}

bool ConvolutionJob::execute (JobScratch* workerScratch)
{
    // A worker takes the scratch of a block computed in one go before the
    // job's lock: it may wait for one, and holds up nobody who locks the job.
    std::optional<SharedScratch> shared;
    if (computesBlock && workerScratch != nullptr)
        shared.emplace (order);

    const juce::ScopedLock sl (mutex);

    // Left by a paced step (a job is handed on only once that is done).
    while (finishing != nullptr)
    {
        auto* scratch = scratchFor (workerScratch, true);
        if (scratch == nullptr)
            break;
        finishOneChannel (*scratch);
    }

    if (next < items.size())
    {
        auto& item = items[next];
        if (item.block != nullptr && item.block->active)
        {
            if (computesBlock)
            {
                computeBlock (*item.block, (int) item.k, shared.has_value() ? shared->get() : scratchFor (nullptr, false));
            }
            else if (auto* scratch = scratchFor (workerScratch, true))
            {
                // Transformed when first needed: a job whose blocks have all gone costs nothing.
                prepareSpectra (*scratch);
                accumulate (*item.block, item.k, *scratch);
            }
        }

        // Done with this block; once played it can go back to its pool.
        item.block = nullptr;
    }

    ++next;
    return next < items.size();
}

std::int64_t ConvolutionJob::executeStep()
{
    const juce::ScopedLock sl (mutex);
    auto* scratch = scratchFor (nullptr, !computesBlock);

    if (finishing != nullptr)
    {
        if (scratch == nullptr)
        {
            finishing->pending.store (0); // never here: the engine sizes its scratch
            finishing = nullptr;
            return 0;
        }
        finishOneChannel (*scratch);
        return transformCost();
    }

    if (next >= items.size())
        return 0;

    auto& item = items[next];
    std::int64_t cost = 0;
    if (item.block != nullptr && item.block->active)
    {
        if (computesBlock)
        {
            computeBlock (*item.block, (int) item.k, scratch);
            cost = transformCost() * 5;
        }
        else if (scratch != nullptr)
        {
            // One channel's transform a step, when first needed.
            for (int ch = 0; ch < 2; ++ch)
            {
                if (!transformed[ch])
                {
                    prepareSpectrum (ch, *scratch);
                    return transformCost();
                }
            }
            if (accumulate (*item.block, item.k, *scratch, true))
            {
                finishing = item.block;
                finishedChannels = 0;
            }
            cost = productsCost();
        }
    }

    item.block = nullptr;
    ++next;
    return cost;
}

std::int64_t ConvolutionJob::getNextStepStart() const noexcept
{
    if (finishing != nullptr)
        return finishing->start;
    return next < items.size() && items[next].block != nullptr ? items[next].block->start : noDeadline;
}

std::int64_t ConvolutionJob::getNextStepCost() const noexcept
{
    if (finishing != nullptr)
        return transformCost();
    if (next >= items.size() || items[next].block == nullptr || !items[next].block->active.load (std::memory_order_relaxed))
        return 0;
    if (computesBlock)
        return transformCost() * 5;
    return transformed[0] && transformed[1] ? productsCost() : transformCost();
}

void ConvolutionJob::finishOneChannel (JobScratch& scratch)
{
    auto& block = *finishing;
    {
        const juce::ScopedLock sl (block.mutex);
        block.finishChannel (finishedChannels, scratch.work);
    }
    if (++finishedChannels == 2)
    {
        block.pending.store (0); // published
        finishing = nullptr;
    }
}

bool ConvolutionJob::accumulate (OutputBlock& block, std::int64_t k, JobScratch& scratch, bool finishLater)
{
    // Our own references keep the set and the partition alive even if the
    // head is re-partitioned meanwhile; a set that no longer matches this job
    // (replaced by a block-size change) is left alone.
    auto set = block.ir != nullptr ? block.ir->getBlockSet (setIndex) : nullptr;
    if (set == nullptr || set->order != order || k < 0 || k >= set->blocks.size())
        return false;

    ImpulseResponse::Block::Ptr partition (set->blocks.getObjectPointerUnchecked ((int) k));
    const auto n = (size_t) fftSize;

    const juce::ScopedLock sl (block.mutex);

    if (block.size != fftSize || block.left.capacity() < n)
        return false;

    // The block is not cleared when acquired: the first contribution to a
    // channel is stored, the others added.
    const float* spectra[] = {spectrumLeft.data(), spectrumRight.data()};
    AlignedBuffer* outputs[] = {&block.left, &block.right};
    for (int ch = 0; ch < 2; ++ch)
    {
        if (inputSilent[ch] || partition->isSilent (ch))
            continue;
        const auto* spectrum = partition->getSpectrum (ch).data();
        if (block.written[ch])
            multiplyAccumulate (spectra[ch], spectrum, outputs[ch]->data(), n);
        else
            multiply (spectra[ch], spectrum, outputs[ch]->data(), n);
        block.written[ch] = true;
    }

    if (block.pending.load() == 1)
    {
        // The last contribution: back to the time domain, unless nobody hears
        // the engine now (most such blocks are over before anybody does). Publish only when finished.
        if (unheard != nullptr && unheard->load (std::memory_order_relaxed))
            block.spectral = true;
        else if (finishLater)
            return true; // nobody else writes it now: the caller finishes it
        else
            block.finishSpectra (scratch.work);
        block.pending.store (0);
    }
    else
    {
        block.pending.fetch_sub (1);
    }
    return false;
}

JobScratch* ConvolutionJob::scratchFor (JobScratch* workerScratch, bool workOnly)
{
    if (workerScratch != nullptr)
    {
        // One work space per worker, which executes one item at a time,
        // whichever engine of the process the job comes from: further engines
        // add none.
        jassert (workOnly);
        workerScratch->grow (order, true);
        return workerScratch;
    }

    // A job executed without an engine is executed by a worker: never here.
    if (ownerScratch == nullptr)
    {
        jassertfalse;
        return nullptr;
    }

    // The transforms would grow a work space too small: never here.
    const auto n = (size_t) fftSize;
    if (ownerScratch->work.capacity() < n + 2 || (!workOnly && (ownerScratch->window.capacity() < n || ownerScratch->accumulator.capacity() < n)))
    {
        jassertfalse;
        return nullptr;
    }
    return ownerScratch;
}

void ConvolutionJob::computeBlock (OutputBlock& block, int ch, JobScratch* scratch)
{
    const auto n = (size_t) fftSize;
    const auto P = n / 2;
    auto set = block.ir != nullptr ? block.ir->getBlockSet (setIndex) : nullptr;
    // The played half, in two chunks.
    float* const output[] = {block.chunkFor (ch, 0), block.chunkFor (ch, 1)};
    // The last channel computed publishes the block.
    auto finish = [&block]
    { block.pending.fetch_sub (1); };
    auto silence = [&]
    {
        for (auto* half : output)
            std::memset (half, 0, P / 2 * sizeof (float));
        finish();
    };

    if (output[0] == nullptr || output[1] == nullptr || block.size != fftSize)
        return finish();
    // A set replaced meanwhile, or no room: the block plays silence rather than never.
    if (set == nullptr || set->order != order || scratch == nullptr || ringLength <= 0)
        return silence();

    const int m = set->blocks.size();
    const float* ring = ch == 0 ? ringLeft : ringRight;
    float* window = scratch->window.data();
    bool written = false;
    // Oldest input first, the order in which contributions used to arrive.
    for (int k = m; --k >= 0;)
    {
        const auto* partition = set->blocks.getObjectPointerUnchecked (k);
        const int first = m - 1 - k; // of the stretch's partitions, the window's earlier one
        const auto lead = (size_t) juce::jlimit (0, (int) n, silentLead - first * (int) P);
        if (partition->isSilent (ch) || lead >= n)
            continue;

        const auto* spectrum = partition->getSpectrum (ch).data();
        auto add = [&] (const float* input)
        {
            if (written)
                multiplyAccumulate (input, spectrum, scratch->accumulator.data(), n);
            else
                multiply (input, spectrum, scratch->accumulator.data(), n);
            written = true;
        };

        // The window of block k ends k partitions before the newest; consecutive
        // blocks of the set, and the other engines on the history, share it.
        const auto end = windowEnd - (std::int64_t) k * (std::int64_t) P;
        const bool kept = windowSpectra != nullptr && windowEnd >= 0 && lead == 0;
        const auto found = kept ? windowSpectra->read (order, end, ch, add) : WindowSpectra::Found::missing;
        if (found == WindowSpectra::Found::missing)
        {
            for (int half = 0; half < 2; ++half)
            {
                const int at = (int) (((std::int64_t) stretchStart + (std::int64_t) (first + half) * (std::int64_t) P) % ringLength);
                std::memcpy (window + (size_t) half * P, ring + at, P * sizeof (float));
            }
            if (lead > 0)
                std::memset (window, 0, lead * sizeof (float));

            const bool loud = forwardFFT (scratch->work, order + 1, scratch->window, scratch->window);
            if (kept)
                windowSpectra->keep (order, end, ch, window, loud);
            if (loud)
                add (window);
        }
    }

    if (!written)
        return silence();

    inverseFFT (scratch->work, order + 1, scratch->accumulator, scratch->accumulator);
    for (size_t half = 0; half < 2; ++half)
        juce::FloatVectorOperations::multiply (output[half], scratch->accumulator.data() + P + half * P / 2, 1.0f / (float) n, (int) P / 2);
    finish();
}
} // namespace zuconv
