/*
 * Counts decodes and bytes to see which images the cache keeps. The decoder passed to each lookup
 * raises the counter, so an unchanged count means a hit. The steps build on one another: later
 * counts depend on what earlier lookups left behind.
 */
#include "ui/DecodedImageCache.h"

#include <gtest/gtest.h>

namespace
{
juce::Image square (int side)
{
    return juce::Image (juce::Image::ARGB, side, side, true);
}
} // namespace

// Images somebody holds stay however many there are; of the others only the most
// recently used fit the budget, and releasing forgets all of those.
TEST (DecodedImageCache, KeepsHeldImagesAndARecentFewWithinTheBudget)
{
    const auto frameBytes = DecodedImageCache::bytesOf (square (10));
    EXPECT_EQ (frameBytes, 400u);
    // Room for two frames, 800 bytes. Held frame 0 is not charged to it, so the total can reach
    // 1200.
    DecodedImageCache cache (2 * frameBytes);
    int decodes = 0;
    const auto get = [&] (int frame)
    {
        return cache.get ({&cache, 0, frame}, [&]
                          { ++decodes; return square (10); });
    };

    const auto held = get (0);
    for (int frame = 1; frame <= 4; ++frame)
        get (frame);
    EXPECT_EQ (decodes, 5);
    EXPECT_EQ (cache.getUnheldBytes(), 2 * frameBytes) << "frames 3 and 4";
    EXPECT_EQ (cache.getBytes(), 3 * frameBytes);

    get (0);
    get (4);
    get (3);
    EXPECT_EQ (decodes, 5) << "held and recent ones are not decoded again";
    get (1);
    EXPECT_EQ (decodes, 6) << "an evicted one is";
    // Compares the pixel data itself, so an equal image decoded anew would fail.
    EXPECT_TRUE (get (0).getPixelData() == held.getPixelData());

    cache.releaseUnheld();
    EXPECT_EQ (cache.getBytes(), frameBytes) << "only the held frame";
    EXPECT_EQ (cache.get ({&cache, 1, 0}, []
                          { return juce::Image(); })
                   .isNull(),
               true);
    EXPECT_EQ (cache.getBytes(), frameBytes) << "a failed decode is not kept";
}
