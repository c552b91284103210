#pragma once

#include <cstddef>

namespace zufx
{
/** Zeroed memory for storage reserved for the worst case that mostly stays
    unused: a mapping of its own, taken straight from the system, whose pages
    become resident only once something writes them (calloc may instead hand
    back a used chunk of the heap and zero it by writing every page). Sizes
    under 16 kB are ordinary heap memory, zeroed by writing: a mapping apiece
    would waste more than it saves. From 16 kB up are the pools' buffers for
    partitions of 2048 samples and longer, reserved for workers that fall far
    behind: written at once, every one of them was resident in every
    instance. Allocate off the audio thread; the first write to an untouched
    page faults it in on the writing thread. */
class ZeroedBlock
{
public:
    /** Below this many bytes the block is heap memory, written zero at once. */
    static constexpr size_t smallestMapping = 16384;

    ZeroedBlock() noexcept = default;
    ~ZeroedBlock() { release(); }

    ZeroedBlock (ZeroedBlock&& other) noexcept;
    ZeroedBlock& operator= (ZeroedBlock&& other) noexcept;
    ZeroedBlock (const ZeroedBlock&) = delete;
    ZeroedBlock& operator= (const ZeroedBlock&) = delete;

    /** Replaces the block by numBytes of zeros, aligned to at least 64 bytes;
        false (and no block) when the memory cannot be had. */
    bool allocate (size_t numBytes);
    void release() noexcept;

    void* get() const noexcept { return data; }
    size_t getSize() const noexcept { return size; }

private:
    void* data = nullptr;
    size_t size = 0;
    size_t mappedBytes = 0; // 0 for heap memory
};
} // namespace zufx
