/*
 * Hands out output blocks, and pairs of chunks for those that keep only the played half, by
 * reference count: an entry whose count is zero is free, and taking a reference to it claims it.
 * Searches run from the lowest index, and reserving writes the lowest entries first, so memory
 * already written is used before the rest. Lists and resident limits change only under the mutex,
 * while references may be dropped without it. A free block can still hold chunks, so these are
 * taken back before chunks are counted.
 */
#include "convolution/OutputBlockPool.h"

#include <memory>
#include <vector>

namespace zuconv
{
OutputBlock::Ptr OutputBlockPool::acquire (int size, ImpulseResponse* ir, int setIndex, bool keepsHalf)
{
    const juce::ScopedLock sl (mutex);

    std::array<OutputBlock::Chunk::Ptr, 2> taken;
    // Each chunk holds a quarter of the transform for both channels: size 1024 needs two chunks of
    // 512 floats, 256 left then 256 right.
    if (keepsHalf)
        takeChunks (taken, size / 2, true);

    OutputBlock* found = nullptr;
    for (auto* b : blocks)
    {
        if (b->getReferenceCount() == 0)
        {
            found = b;
            break;
        }
    }

    if (found == nullptr)
        found = blocks.add (new OutputBlock());

    OutputBlock::Ptr result (found);
    found->init (size, ir, setIndex, keepsHalf);
    // Without keepsHalf this moves in two null pointers, dropping chunks the block still held from
    // an earlier use.
    found->chunks = std::move (taken);
    return result;
}

OutputBlock::Ptr OutputBlockPool::tryAcquire (int size, ImpulseResponse* ir, int setIndex, bool keepsHalf)
{
    const juce::ScopedLock sl (mutex);
    const auto storage = OutputBlock::storageFor (size, keepsHalf);

    for (auto* b : blocks)
    {
        // With keepsHalf storage is 0, so the first free block fits.
        if (b->getReferenceCount() == 0 && b->left.capacity() >= storage && b->right.capacity() >= storage)
        {
            std::array<OutputBlock::Chunk::Ptr, 2> taken;
            // No other block is tried, since the chunks would be lacking for it too. This one has
            // no reference yet and stays free.
            if (keepsHalf && !takeChunks (taken, size / 2, false))
                return nullptr;

            OutputBlock::Ptr result (b);
            b->init (size, ir, setIndex, keepsHalf);
            b->chunks = std::move (taken);
            return result;
        }
    }

    return nullptr;
}

void OutputBlockPool::reclaimChunks()
{
    for (auto* b : blocks)
        if (b->getReferenceCount() == 0)
            b->chunks = {};
}

bool OutputBlockPool::takeChunks (std::array<OutputBlock::Chunk::Ptr, 2>& taken, int size, bool mayAllocate)
{
    // Has to come before the scan: a chunk held by a free block has a non-zero count and would
    // pass for one in use.
    reclaimChunks();

    // Lowest first, as the blocks: those reserved beyond stay untouched.
    size_t n = 0;
    int inUse = 0;
    for (auto* c : chunks)
    {
        if (c->getReferenceCount() != 0)
            ++inUse;
        else if (n < taken.size() && c->samples.capacity() >= (size_t) size)
            taken[n++] = c;
    }

    for (; n < taken.size() && mayAllocate; ++n)
    {
        auto* c = chunks.add (new OutputBlock::Chunk());
        c->samples.grow ((size_t) size);
        taken[n] = c;
    }

    if (n < taken.size())
    {
        // Drops the one chunk that may have been found, so that it is free again.
        taken = {};
        return false;
    }

    // inUse leaves out the pair just taken: with 3 held before, the peak becomes at least 5. The
    // mutex keeps other writers out, so a separate load and store lose no update.
    if (inUse + 2 > peakChunksInUse.load (std::memory_order_relaxed))
        peakChunksInUse.store (inUse + 2, std::memory_order_relaxed);
    return true;
}

void OutputBlockPool::sizeBuffer (AlignedBuffer& buffer, int size, bool resident)
{
    if (resident)
        buffer.growTouched ((size_t) size);
    else
        buffer.growZeroed ((size_t) size);
}

void OutputBlockPool::reserve (int count, int size, int residentCount)
{
    // New blocks are made without the lock, which the audio thread takes to
    // acquire one; only handing them over happens under it.
    int missing = 0, first = 0;
    {
        const juce::ScopedLock sl (mutex);
        first = blocks.size();
        missing = count - first;
    }

    auto sizeBlock = [size] (OutputBlock& b, bool resident)
    {
        sizeBuffer (b.left, size, resident);
        sizeBuffer (b.right, size, resident);
    };

    std::vector<std::unique_ptr<OutputBlock>> made;
    for (int i = 0; i < missing; ++i)
    {
        made.push_back (std::make_unique<OutputBlock>());
        // With 8 blocks present, count 12 and residentCount 10, four are made and the first two,
        // at indices 8 and 9, are resident.
        sizeBlock (*made.back(), first + i < residentCount);
    }

    const juce::ScopedLock sl (mutex);
    blocks.ensureStorageAllocated (blocks.size() + (int) made.size());
    for (auto& b : made)
        blocks.add (b.release());

    // Goes over the older blocks as well: free ones may be too small for size, or fall below a
    // raised residentCount.
    for (int i = 0; i < blocks.size(); ++i)
    {
        auto* b = blocks.getUnchecked (i);
        if (b->getReferenceCount() != 0)
            continue; // in use: written already
        const bool resident = i < residentCount;
        sizeBlock (*b, resident);
        if (resident && i >= residentBlocks)
        {
            // Reserved untouched before; written now, as far as used.
            b->left.clear ((size_t) size);
            b->right.clear ((size_t) size);
        }
    }
    // Never lowered by a smaller residentCount: after 6 and then 4 it stays 6, as those blocks
    // have been written.
    residentBlocks = juce::jmax (residentBlocks, juce::jmin (residentCount, blocks.size()));
}

void OutputBlockPool::reserveChunks (int count, int size, int residentCount)
{
    // As reserve: made without the lock.
    int missing = 0, first = 0;
    {
        const juce::ScopedLock sl (mutex);
        first = chunks.size();
        missing = count - first;
    }

    std::vector<std::unique_ptr<OutputBlock::Chunk>> made;
    for (int i = 0; i < missing; ++i)
    {
        made.push_back (std::make_unique<OutputBlock::Chunk>());
        sizeBuffer (made.back()->samples, size, first + i < residentCount);
    }

    const juce::ScopedLock sl (mutex);
    chunks.ensureStorageAllocated (chunks.size() + (int) made.size());
    for (auto& c : made)
        chunks.add (c.release());

    // Lets the loop below size and write chunks that only free blocks still hold.
    reclaimChunks();
    for (int i = 0; i < chunks.size(); ++i)
    {
        auto* c = chunks.getUnchecked (i);
        if (c->getReferenceCount() != 0)
            continue;
        const bool resident = i < residentCount;
        sizeBuffer (c->samples, size, resident);
        if (resident && i >= residentChunks)
            c->samples.clear ((size_t) size);
    }
    residentChunks = juce::jmax (residentChunks, juce::jmin (residentCount, chunks.size()));
}

void OutputBlockPool::clear()
{
    const juce::ScopedLock sl (mutex);
    // Blocks go before chunks: deleting a free block drops its chunk references, so the second
    // loop finds those chunks free. Both run backwards because a removal shifts the later entries
    // down.
    for (int i = blocks.size(); --i >= 0;)
        if (blocks.getUnchecked (i)->getReferenceCount() == 0)
            blocks.remove (i);
    residentBlocks = blocks.size(); // those left are in use, so written
    for (int i = chunks.size(); --i >= 0;)
        if (chunks.getUnchecked (i)->getReferenceCount() == 0)
            chunks.remove (i);
    residentChunks = chunks.size();
}

int OutputBlockPool::getNumBlocks() const
{
    const juce::ScopedLock sl (mutex);
    return blocks.size();
}

int OutputBlockPool::getNumChunks() const
{
    const juce::ScopedLock sl (mutex);
    return chunks.size();
}
} // namespace zuconv
