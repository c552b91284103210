#include "tools/allocprobe/AllocationProbe.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <string_view>
#include <thread>
#include <unistd.h>

// glibc's own allocator under its exported names: the replacements below count and
// hand on to it, so that memory from either side may be freed by the other.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

// A build for the probe's own test names one entry point here, which then counts nothing,
// to see the self-check catch it. Empty in every other build.
#ifndef KELO_ALLOCPROBE_UNCOUNTED
#define KELO_ALLOCPROBE_UNCOUNTED ""
#endif

namespace
{
// The counted thread: no thread-local storage here, which would itself allocate
// in a module loaded later. pthread_self() is never 0 for a running thread.
std::atomic<pthread_t> countedThread{0};
std::atomic<long> counted{0};

inline void note (std::string_view entry) noexcept
{
    if (entry == KELO_ALLOCPROBE_UNCOUNTED)
        return;
    if (countedThread.load (std::memory_order_relaxed) == pthread_self())
        counted.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// The dynamic linker and every library call these (the executable's definitions come
// first in the lookup); exported whatever the build's default visibility.
#define KELO_PROBE_EXPORT extern "C" __attribute__ ((visibility ("default")))

KELO_PROBE_EXPORT void* malloc (size_t size)
{
    note ("malloc");
    return __libc_malloc (size);
}

KELO_PROBE_EXPORT void free (void* p)
{
    __libc_free (p);
}

KELO_PROBE_EXPORT void* calloc (size_t count, size_t size)
{
    note ("calloc");
    return __libc_calloc (count, size);
}

KELO_PROBE_EXPORT void* realloc (void* p, size_t size)
{
    note ("realloc");
    return __libc_realloc (p, size);
}

KELO_PROBE_EXPORT void* memalign (size_t alignment, size_t size)
{
    note ("memalign");
    return __libc_memalign (alignment, size);
}

KELO_PROBE_EXPORT void* aligned_alloc (size_t alignment, size_t size)
{
    note ("aligned_alloc");
    return __libc_memalign (alignment, size);
}

KELO_PROBE_EXPORT int posix_memalign (void** result, size_t alignment, size_t size)
{
    note ("posix_memalign");
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

KELO_PROBE_EXPORT void* valloc (size_t size)
{
    note ("valloc");
    return __libc_memalign ((size_t) sysconf (_SC_PAGESIZE), size);
}

KELO_PROBE_EXPORT void* pvalloc (size_t size)
{
    note ("pvalloc");
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    return __libc_memalign (page, (size + page - 1) / page * page);
}

namespace kelo::allocprobe
{
void startCounting() noexcept
{
    counted.store (0);
    countedThread.store (pthread_self());
}

long stopCounting() noexcept
{
    countedThread.store (0);
    return counted.load();
}

long countOnFreshThread (const std::function<void()>& work)
{
    long result = 0;
    // std::thread allocates its start state on the starting thread, which is not counted.
    std::thread thread ([&]
                        {
                            startCounting();
                            work();
                            result = stopCounting(); });
    thread.join();
    return result;
}

std::string uncountedAllocations()
{
    // Reached through volatile pointers, so that the compiler neither drops an allocation
    // it sees freed at once nor calls the C library's functions by another route.
    static void* (*volatile callMalloc) (size_t) = malloc;
    static void* (*volatile callCalloc) (size_t, size_t) = calloc;
    static void* (*volatile callRealloc) (void*, size_t) = realloc;
    static void* (*volatile callMemalign) (size_t, size_t) = memalign;
    static void* (*volatile callAlignedAlloc) (size_t, size_t) = aligned_alloc;
    static int (*volatile callPosixMemalign) (void**, size_t, size_t) = posix_memalign;
    static void* (*volatile callValloc) (size_t) = valloc;
    static void* (*volatile callPvalloc) (size_t) = pvalloc;
    static void* (*volatile callNew) (size_t) = ::operator new;
    static void* (*volatile callNewArray) (size_t) = ::operator new[];
    static char* (*volatile callStrdup) (const char*) = strdup;

    struct Entry
    {
        const char* name;
        void* (*allocate)();
        void (*release) (void*);
    };
    static const Entry entries[] = {
        {"malloc", []
         { return callMalloc (16); },
         std::free},
        {"calloc", []
         { return callCalloc (4, 4); },
         std::free},
        {"realloc", []
         { return callRealloc (nullptr, 16); },
         std::free},
        {"memalign", []
         { return callMemalign (64, 16); },
         std::free},
        {"aligned_alloc", []
         { return callAlignedAlloc (64, 64); },
         std::free},
        {"posix_memalign", []
         {
             void* p = nullptr;
             return callPosixMemalign (&p, 64, 16) == 0 ? p : nullptr;
         },
         std::free},
        {"valloc", []
         { return callValloc (16); },
         std::free},
        {"pvalloc", []
         { return callPvalloc (16); },
         std::free},
        {"operator new", []
         { return callNew (16); },
         [] (void* p)
         { ::operator delete (p); }},
        {"operator new[]", []
         { return callNewArray (16); },
         [] (void* p)
         { ::operator delete[] (p); }},
        // strdup allocates inside the C library, as its own callers do.
        {"strdup", []
         { return (void*) callStrdup ("probe"); },
         std::free},
    };

    std::string uncounted;
    for (const auto& entry : entries)
    {
        void* block = nullptr;
        const auto count = countOnFreshThread ([&]
                                               { block = entry.allocate(); });
        entry.release (block);
        if (count != 1 || block == nullptr)
            uncounted += (uncounted.empty() ? "" : ", ") + std::string (entry.name);
    }
    return uncounted;
}
} // namespace kelo::allocprobe
