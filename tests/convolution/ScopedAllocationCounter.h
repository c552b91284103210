#pragma once

#include <cstddef>

namespace kelotest
{
/** Counts the calls of the global operator new made on the constructing thread
    while the counter exists. Memory taken straight from malloc is not seen. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    size_t getCount() const noexcept;

private:
    size_t startCount;
};
} // namespace kelotest
