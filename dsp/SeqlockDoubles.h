#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace zufx
{
/** A few doubles that one thread writes and others read whole, without a lock:
    a reader never makes the writer wait, however long it takes, and a writer
    never waits for a reader. The values are atomics behind a sequence count;
    a reader that overlaps a write reads again.

    Writers must not overlap each other (their owner serialises them). */
template <std::size_t size>
class SeqlockDoubles
{
public:
    using Values = std::array<double, size>;

    SeqlockDoubles() noexcept
    {
        for (auto& w : words)
            w.store (0.0, std::memory_order_relaxed);
    }

    void store (const Values& values) noexcept
    {
        // The odd version goes first; each word is a release store, so a reader
        // that sees a new word also sees the odd version when it checks again.
        const auto v = version.load (std::memory_order_relaxed);
        version.store (v + 1, std::memory_order_relaxed);
        for (std::size_t i = 0; i < size; ++i)
            words[i].store (values[i], std::memory_order_release);
        version.store (v + 2, std::memory_order_release);
    }

    Values load() const noexcept
    {
        // Acquire loads rather than a fence: ThreadSanitizer cannot follow fences.
        Values values;
        for (;;)
        {
            const auto before = version.load (std::memory_order_acquire);
            for (std::size_t i = 0; i < size; ++i)
                values[i] = words[i].load (std::memory_order_acquire);
            if ((before & 1u) == 0 && version.load (std::memory_order_relaxed) == before)
                return values;
            std::this_thread::yield();
        }
    }

private:
    std::atomic<std::uint32_t> version{0};
    std::array<std::atomic<double>, size> words;
};
} // namespace zufx
