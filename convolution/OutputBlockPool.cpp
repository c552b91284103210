#include "convolution/OutputBlockPool.h"

namespace zuconv
{
OutputBlock::Ptr OutputBlockPool::acquire (int size, ImpulseResponse* ir, int setIndex)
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
    found->init (size, ir, setIndex);
    return result;
}

OutputBlock::Ptr OutputBlockPool::tryAcquire (int size, ImpulseResponse* ir, int setIndex)
{
    const juce::ScopedLock sl (mutex);

    for (auto* b : blocks)
    {
        if (b->getReferenceCount() == 0 && b->left.capacity() >= (size_t) size && b->right.capacity() >= (size_t) size)
        {
            OutputBlock::Ptr result (b);
            b->init (size, ir, setIndex);
            return result;
        }
    }

    return nullptr;
}

void OutputBlockPool::reserve (int count, int size)
{
    const juce::ScopedLock sl (mutex);
    while (blocks.size() < count)
        blocks.add (new OutputBlock());

    for (auto* b : blocks)
    {
        if (b->getReferenceCount() == 0)
        {
            b->left.growTouched ((size_t) size);
            b->right.growTouched ((size_t) size);
        }
    }
}

void OutputBlockPool::clear()
{
    const juce::ScopedLock sl (mutex);
    for (int i = blocks.size(); --i >= 0;)
        if (blocks.getUnchecked (i)->getReferenceCount() == 0)
            blocks.remove (i);
}

int OutputBlockPool::getNumBlocks() const
{
    const juce::ScopedLock sl (mutex);
    return blocks.size();
}
} // namespace zuconv
