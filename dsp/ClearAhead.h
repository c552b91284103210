#pragma once

#include <algorithm>

namespace zufx
{
/** How far a node's long arrays are clear since they were last written: a
    graph leaving the node unprocessed clears them a piece a block
    (Processor::prepareReset), so that the reset as the graph wakes, which
    comes in the same block as every other node's, clears only what is left. */
class ClearAhead
{
public:
    /** Something was written: every array must be cleared again. */
    void markWritten() noexcept
    {
        written = true;
        clearedTo = 0;
    }

    /** The arrays were made or cleared whole elsewhere. */
    void markClear() noexcept { written = false; }

    /** Clears at most maxItems more of each of the arrays, all of length
        items; true once they are clear. */
    template <typename T>
    bool clearSome (T* const* arrays, int numArrays, int length, int maxItems) noexcept
    {
        if (!written)
            return true;

        const auto count = std::max (0, std::min (maxItems, length - clearedTo));
        for (int i = 0; i < numArrays; ++i)
            if (arrays[i] != nullptr)
                std::fill (arrays[i] + clearedTo, arrays[i] + clearedTo + count, T{});
        clearedTo += count;
        if (clearedTo >= length)
            written = false;
        return !written;
    }

private:
    bool written = true;
    int clearedTo = 0;
};
} // namespace zufx
