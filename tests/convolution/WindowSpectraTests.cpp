/*
 * Checks that a spectra store keeps windows in a limited number of slots, apart for each channel,
 * and that it turns ring positions into timeline positions. The first test fills slots, looks up
 * loud, silent and missing windows through both fetch and read, then overwrites one slot and looks
 * again. The second sets one pair of matching positions and derives others from it.
 */
#include "convolution/WindowSpectra.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zuconv;

namespace
{
constexpr int order = 5; // windows of 2 x 32 samples, spectra of 64 floats
constexpr int floats = 2 << order;
// With P = 32 and three slots, windows whose ends lie 3 * P = 96 samples apart compete for one
// slot.
constexpr std::int64_t P = 1 << order;

std::vector<float> spectrumOf (float value)
{
    return std::vector<float> ((size_t) floats, value);
}
} // namespace

TEST (WindowSpectra, AWindowIsFoundByWhereItEndsUntilAnotherTakesItsSlot)
{
    // Three slots: the windows ending at E, E + P and E + 2P are kept side by
    // side, the one at E + 3P takes E's slot. A channel is kept on its own.
    WindowSpectra spectra;
    spectra.reserve (order, 3);
    const std::int64_t E = 40 * P;
    spectra.keep (order, E, 0, spectrumOf (1.0f).data(), true);
    spectra.keep (order, E + P, 0, spectrumOf (2.0f).data(), true);
    // With false as the last argument, the window is later found as silent. That differs from
    // missing, which means that nothing is kept for this end and channel.
    spectra.keep (order, E + 2 * P, 1, spectrumOf (0.0f).data(), false);

    struct Case
    {
        int order, channel;
        std::int64_t end;
        WindowSpectra::Found found;
        float value;
    };
    const std::vector<Case> before{
        {order, 0, E, WindowSpectra::Found::loud, 1.0f},
        {order, 1, E, WindowSpectra::Found::missing, 0.0f},
        {order, 0, E + P, WindowSpectra::Found::loud, 2.0f},
        {order, 1, E + 2 * P, WindowSpectra::Found::silent, 0.0f},
        {order, 0, E + 2 * P, WindowSpectra::Found::missing, 0.0f},
        {order, 0, E + 3 * P, WindowSpectra::Found::missing, 0.0f}, // same slot as E, not kept
        {order, 0, -1, WindowSpectra::Found::missing, 0.0f},
        {order + 1, 0, E, WindowSpectra::Found::missing, 0.0f}, // an order never reserved
    };
    auto check = [&spectra] (const std::vector<Case>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("order " + std::to_string (c.order) + ", channel " + std::to_string (c.channel) + ", end " + std::to_string (c.end));
            auto fetched = spectrumOf (-1.0f);
            EXPECT_EQ (spectra.fetch (c.order, c.end, c.channel, fetched.data()), c.found);
            if (c.found == WindowSpectra::Found::loud)
            {
                EXPECT_EQ (fetched, spectrumOf (c.value));
            }

            // The -1 shows whether the callback ran: read must call it for a loud window only, so
            // silent and missing leave the value untouched.
            float first = -1.0f;
            const auto read = spectra.read (c.order, c.end, c.channel, [&first] (const float* s)
                                            { first = s[0]; });
            EXPECT_EQ (read, c.found);
            EXPECT_EQ (first, c.found == WindowSpectra::Found::loud ? c.value : -1.0f);
        }
    };
    check (before);

    spectra.keep (order, E + 3 * P, 0, spectrumOf (3.0f).data(), true);
    check ({{order, 0, E, WindowSpectra::Found::missing, 0.0f},
            {order, 0, E + 3 * P, WindowSpectra::Found::loud, 3.0f},
            {order, 0, E + P, WindowSpectra::Found::loud, 2.0f}});
}

TEST (WindowSpectra, RingPositionsMapToTheTimelineBehindTheNewestSample)
{
    WindowSpectra spectra;
    constexpr int ringLength = 1000;
    spectra.setNewest (100, 10100);
    struct Case
    {
        int ringEnd;
        std::int64_t absolute;
    };
    // Ring position 100 is sample 10100, so 50 is 50 samples earlier. Positions above 100 belong
    // to the lap before: 900 lies 100 + 1000 - 900 = 200 samples back, at 9900, and 101 lies 999
    // back, at 9101.
    for (const auto& c : std::vector<Case>{{100, 10100}, {50, 10050}, {0, 10000}, {900, 9900}, {101, 9101}})
        EXPECT_EQ (spectra.absoluteOf (c.ringEnd, ringLength), c.absolute) << "ring end " << c.ringEnd;
    EXPECT_EQ (spectra.absoluteOf (0, 0), -1);
}
