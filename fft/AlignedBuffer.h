#pragma once

#include "dsp/ZeroedBlock.h"

#include <cstddef>

namespace zuconv
{
/** Float storage aligned to 64 bytes, as the transforms' vector code wants it.
    Reallocation never keeps the contents. Owners pick one of two policies:
    grow (reallocate only when too small) or exact (reallocate whenever the
    size differs). A failed allocation leaves data() null and capacity() 0. */
class AlignedBuffer
{
public:
    static constexpr size_t alignment = 64;

    AlignedBuffer() noexcept = default;
    explicit AlignedBuffer (size_t numFloats) { allocate (numFloats); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer (AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept;
    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    /** Room for numFloats (rounded up to a multiple of 4); the old contents are lost. */
    void allocate (size_t numFloats);

    /** Grow policy: reallocates only when the capacity is below numFloats. */
    void grow (size_t numFloats)
    {
        if (capacityInFloats < numFloats)
            allocate (numFloats);
    }

    /** Grow policy for storage prepared off the audio thread: reallocates only
        when too small, and then zeros the new storage at once, so that its
        first use takes no page faults. Large enough storage is left alone. */
    void growTouched (size_t numFloats)
    {
        if (capacityInFloats < numFloats)
        {
            allocate (numFloats);
            clear();
        }
    }

    /** Grow policy for storage reserved for the worst case that mostly stays
        unused: reallocates only when too small, with zeroed pages that become
        resident only once written (see zufx::ZeroedBlock). */
    void growZeroed (size_t numFloats)
    {
        if (capacityInFloats < numFloats)
            allocateZeroed (numFloats);
    }

    /** Room for numFloats (rounded up to a multiple of 4), all zero; the old contents are lost. */
    void allocateZeroed (size_t numFloats);

    /** Exact policy: reallocates whenever the capacity differs from numFloats rounded up to 4. */
    void setSizeExact (size_t numFloats)
    {
        if (capacityInFloats != roundedSize (numFloats) || (numFloats > 0 && storage == nullptr))
            allocate (numFloats);
    }

    void release() noexcept;

    /** Zeros the first numFloats floats (at most the capacity). */
    void clear (size_t numFloats) noexcept;
    void clear() noexcept { clear (capacityInFloats); }

    float* data() const noexcept { return storage; }
    size_t capacity() const noexcept { return capacityInFloats; }
    float& operator[] (size_t i) const noexcept { return storage[i]; }

    static constexpr size_t roundedSize (size_t numFloats) noexcept { return (numFloats + 3) & ~(size_t) 3; }

private:
    float* storage = nullptr;
    size_t capacityInFloats = 0;
    zufx::ZeroedBlock zeroed; // holds the storage when it came from allocateZeroed
};
} // namespace zuconv
