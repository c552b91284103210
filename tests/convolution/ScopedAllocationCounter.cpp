/*
 * The replaced forms of operator new all go through one of two helpers, which raise a thread-local
 * total only while a counter is alive on that thread. A counter notes the total when it is built
 * and reports the growth since then, so counters may nest and each sees what was allocated during
 * its own lifetime. The forms of operator delete hand the memory to free.
 */
#include "ScopedAllocationCounter.h"

#include <cstdlib>
#include <new>

// The convolution tests' executable replaces the global allocation functions
// to count, per thread, the allocations made while a counter is active.
namespace
{
thread_local size_t allocations = 0;
thread_local int activeCounters = 0;

void* allocate (std::size_t size)
{
    if (activeCounters > 0)
        ++allocations;
    // malloc may answer a request for zero bytes with null, which would look like a failure here,
    // so one byte is requested instead.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (activeCounters > 0)
        ++allocations;
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a multiple of the alignment: with a = 32, 40 bytes become (40 + 31) / 32
    // * 32 = 64.
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        // The nothrow form reports failure as null, so the bad_alloc thrown by allocate must not
        // leave it.
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace kelotest
{
ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocations)
{
    ++activeCounters;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --activeCounters;
}

size_t ScopedAllocationCounter::getCount() const noexcept
{
    return allocations - startCount;
}
} // namespace kelotest
