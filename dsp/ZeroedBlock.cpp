/*
 * Takes large blocks from the system's page mapping and small ones from the heap, and remembers in
 * mappedBytes which it was, since each kind has its own way of being freed. A move empties the
 * source, so one object at a time frees the memory.
 */
#include "dsp/ZeroedBlock.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define KELO_ZEROED_MAPPINGS 1
#else
#define KELO_ZEROED_MAPPINGS 0
#endif

namespace zufx
{
ZeroedBlock::ZeroedBlock (ZeroedBlock&& other) noexcept
    : data (std::exchange (other.data, nullptr))
    , size (std::exchange (other.size, 0))
    , mappedBytes (std::exchange (other.mappedBytes, 0))
{
}

ZeroedBlock& ZeroedBlock::operator= (ZeroedBlock&& other) noexcept
{
    if (this != &other)
    {
        release();
        data = std::exchange (other.data, nullptr);
        size = std::exchange (other.size, 0);
        mappedBytes = std::exchange (other.mappedBytes, 0);
    }
    return *this;
}

bool ZeroedBlock::allocate (size_t numBytes)
{
    release();
    if (numBytes == 0)
        return true;

#if KELO_ZEROED_MAPPINGS
    if (numBytes >= smallestMapping)
    {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        // Rounded up to whole pages: with pages of 4096 bytes, 20000 bytes become 5 pages, 20480.
        const auto bytes = (numBytes + page - 1) / page * page;
        auto* mapped = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return false;
        data = mapped;
        size = numBytes;
        mappedBytes = bytes;
        return true;
    }
#endif

    constexpr size_t alignment = 64;
    // aligned_alloc takes a multiple of the alignment: 100 bytes become 128.
    data = std::aligned_alloc (alignment, (numBytes + alignment - 1) & ~(alignment - 1));
    if (data == nullptr)
        return false;
    std::memset (data, 0, numBytes);
    size = numBytes;
    return true;
}

void ZeroedBlock::release() noexcept
{
#if KELO_ZEROED_MAPPINGS
    // Unmapping needs the rounded length, not size.
    if (mappedBytes > 0)
        munmap (data, mappedBytes);
    else
#endif
        std::free (data);
    data = nullptr;
    size = 0;
    mappedBytes = 0;
}
} // namespace zufx
