#pragma once

#include <functional>
#include <string>

namespace kelo::allocprobe
{
/** Calls work on a thread started for it and returns how many blocks that thread
    allocated (malloc, calloc, realloc, memalign and the like, also those the
    system's own libraries make, such as thread-local storage set up on first use),
    counted from before its first instruction of work until work returns. Other
    threads are never counted. The process's malloc is this probe's, so a host
    that links it counts a loaded plug-in's allocations too. */
long countOnFreshThread (const std::function<void()>& work);

/** The same, on the calling thread: counting starts now and ends with stopCounting. */
void startCounting() noexcept;
long stopCounting() noexcept;

/** The allocation calls the probe fails to count, each tried once on a fresh thread:
    every one it replaces, operator new and one the C library makes on the caller's
    behalf. Empty when it counts them all; all of them when another malloc than this
    probe's serves the process. */
std::string uncountedAllocations();
} // namespace kelo::allocprobe
