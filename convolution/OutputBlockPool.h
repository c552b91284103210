#pragma once

#include "convolution/OutputBlock.h"

#include <juce_core/juce_core.h>

namespace zuconv
{
/** Output blocks of one transform size, handed out again once unreferenced,
    and the chunks that hold the played half of those computed in one go. */
class OutputBlockPool
{
public:
    /** A free block, or a new one when none is free. */
    OutputBlock::Ptr acquire (int size, ImpulseResponse* ir, int setIndex, bool keepsHalf = false);
    /** A free block with room for a block of this transform size, or null: never allocates. */
    OutputBlock::Ptr tryAcquire (int size, ImpulseResponse* ir, int setIndex, bool keepsHalf = false);
    /** Makes sure the pool holds at least count blocks with room for size
        floats per channel. The first residentCount are written at once, so that using
        them takes no page faults; the rest, reserved for workers that fall
        behind, are zeroed pages that become resident only once used. Blocks
        are handed out lowest first, so those stay untouched while the
        workers keep up. */
    void reserve (int count, int size, int residentCount);
    /** The same for the chunks of blocks computed in one go, of size floats each. */
    void reserveChunks (int count, int size, int residentCount);
    int getNumBlocks() const;
    int getNumChunks() const;
    /** The most chunks held at once since the pool was made. */
    int getPeakChunksInUse() const noexcept { return peakChunksInUse.load (std::memory_order_relaxed); }
    /** Deletes the free blocks and chunks; those in use stay. */
    void clear();

private:
    /** The chunks of free blocks: a block let go before it was played in
        full (reset, or given up unfinished) still holds them. Under mutex. */
    void reclaimChunks();
    /** Two free chunks of at least size floats, made if allowed; false when none. Under mutex. */
    bool takeChunks (std::array<OutputBlock::Chunk::Ptr, 2>& taken, int size, bool mayAllocate);
    static void sizeBuffer (AlignedBuffer& buffer, int size, bool resident);

    juce::CriticalSection mutex;
    // Declared before the blocks, which hold references to them.
    juce::OwnedArray<OutputBlock::Chunk> chunks;
    juce::OwnedArray<OutputBlock> blocks;
    int residentBlocks = 0; // blocks below this index have been written
    int residentChunks = 0;
    std::atomic<int> peakChunksInUse{0};
};
} // namespace zuconv
