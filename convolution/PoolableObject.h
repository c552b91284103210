#pragma once

#include <atomic>

namespace zuconv
{
/** An object that lives in a pool and is handed out again once nobody holds a
    reference. It works with juce::ReferenceCountedObjectPtr and
    juce::ReferenceCountedArray, but a count of zero returns it to its pool
    instead of deleting it; the pool owns and deletes it. */
class PoolableObject
{
public:
    PoolableObject() = default;
    virtual ~PoolableObject() = default;

    void incReferenceCount() noexcept { refCount.fetch_add (1, std::memory_order_relaxed); }

    /** Never asks the caller to delete: at zero the object is free in its pool. */
    bool decReferenceCountWithoutDeleting() noexcept
    {
        if (refCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
            returnedToPool();
        return false;
    }

    int getReferenceCount() const noexcept { return refCount.load (std::memory_order_acquire); }

protected:
    /** Called when the last reference has gone. */
    virtual void returnedToPool() {}

private:
    std::atomic<int> refCount{0};

    PoolableObject (const PoolableObject&) = delete;
    PoolableObject& operator= (const PoolableObject&) = delete;
};
} // namespace zuconv
