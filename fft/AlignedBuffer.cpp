/*
 * Holds float storage that comes either straight from aligned_alloc or from a ZeroedBlock member.
 * In both cases storage points at the floats, while zeroed tells release() who owns them. Each
 * allocation releases first, so old and new storage never exist together.
 */
#include "fft/AlignedBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zuconv
{
AlignedBuffer::AlignedBuffer (AlignedBuffer&& other) noexcept
    : storage (std::exchange (other.storage, nullptr))
    , capacityInFloats (std::exchange (other.capacityInFloats, 0))
    , zeroed (std::move (other.zeroed))
{
}

AlignedBuffer& AlignedBuffer::operator= (AlignedBuffer&& other) noexcept
{
    if (this != &other)
    {
        release();
        storage = std::exchange (other.storage, nullptr);
        capacityInFloats = std::exchange (other.capacityInFloats, 0);
        // The block's address does not change in the move, so the storage pointer taken over above
        // stays valid.
        zeroed = std::move (other.zeroed);
    }
    return *this;
}

void AlignedBuffer::allocate (size_t numFloats)
{
    release();
    const auto floats = roundedSize (numFloats);
    if (floats == 0)
        return;

    // aligned_alloc wants a size that is a multiple of the alignment.
    const auto bytes = (floats * sizeof (float) + alignment - 1) & ~(alignment - 1);
    storage = static_cast<float*> (std::aligned_alloc (alignment, bytes));
    // The rounded float count, without the padding: 5 floats give a capacity of 8, though 64 bytes
    // were taken. setSizeExact compares against this count.
    capacityInFloats = storage != nullptr ? floats : 0;
}

void AlignedBuffer::allocateZeroed (size_t numFloats)
{
    release();
    const auto floats = roundedSize (numFloats);
    if (floats == 0 || !zeroed.allocate (floats * sizeof (float)))
        return;
    storage = static_cast<float*> (zeroed.get());
    capacityInFloats = floats;
}

void AlignedBuffer::release() noexcept
{
    // Memory of the zeroed block must not reach free() here.
    if (zeroed.get() != nullptr)
        zeroed.release();
    else
        std::free (storage);
    storage = nullptr;
    capacityInFloats = 0;
}

void AlignedBuffer::clear (size_t numFloats) noexcept
{
    if (storage != nullptr)
        std::memset (storage, 0, std::min (numFloats, capacityInFloats) * sizeof (float));
}
} // namespace zuconv
