#include "convolution/OutputBlockPool.h"

#include <memory>
#include <vector>

namespace zuconv
{
OutputBlock::Ptr OutputBlockPool::acquire (int size, ImpulseResponse* ir, int setIndex, bool keepsHalf)
{
    const juce::ScopedLock sl (mutex);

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
    return result;
}

OutputBlock::Ptr OutputBlockPool::tryAcquire (int size, ImpulseResponse* ir, int setIndex, bool keepsHalf)
{
    const juce::ScopedLock sl (mutex);
    const auto storage = OutputBlock::storageFor (size, keepsHalf);

    for (auto* b : blocks)
    {
        if (b->getReferenceCount() == 0 && b->left.capacity() >= storage && b->right.capacity() >= storage)
        {
            OutputBlock::Ptr result (b);
            b->init (size, ir, setIndex, keepsHalf);
            return result;
        }
    }

    return nullptr;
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
        for (auto* buffer : {&b.left, &b.right})
        {
            if (resident)
                buffer->growTouched ((size_t) size);
            else
                buffer->growZeroed ((size_t) size);
        }
    };

    std::vector<std::unique_ptr<OutputBlock>> made;
    for (int i = 0; i < missing; ++i)
    {
        made.push_back (std::make_unique<OutputBlock>());
        sizeBlock (*made.back(), first + i < residentCount);
    }

    const juce::ScopedLock sl (mutex);
    blocks.ensureStorageAllocated (blocks.size() + (int) made.size());
    for (auto& b : made)
        blocks.add (b.release());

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
    residentBlocks = juce::jmax (residentBlocks, juce::jmin (residentCount, blocks.size()));
}

void OutputBlockPool::clear()
{
    const juce::ScopedLock sl (mutex);
    for (int i = blocks.size(); --i >= 0;)
        if (blocks.getUnchecked (i)->getReferenceCount() == 0)
            blocks.remove (i);
    residentBlocks = blocks.size(); // those left are in use, so written
}

int OutputBlockPool::getNumBlocks() const
{
    const juce::ScopedLock sl (mutex);
    return blocks.size();
}
} // namespace zuconv
