#pragma once

#include <chrono>
#include <cstdint>

namespace zufx
{
/** Monotonic time for meters, analyser frames and preparation timings. */
struct Clock
{
    static std::uint64_t nanoseconds() noexcept
    {
        return (std::uint64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static double milliseconds() noexcept { return (double) nanoseconds() * 1.0e-6; }
};
} // namespace zufx
