#pragma once

#include "convolution/OutputBlock.h"

#include <juce_core/juce_core.h>

namespace zuconv
{
/** Output blocks of one transform size, handed out again once unreferenced. */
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
    int getNumBlocks() const;
    /** Deletes the free blocks; those in use stay. */
    void clear();

private:
    juce::CriticalSection mutex;
    juce::OwnedArray<OutputBlock> blocks;
    int residentBlocks = 0; // blocks below this index have been written
};
} // namespace zuconv
