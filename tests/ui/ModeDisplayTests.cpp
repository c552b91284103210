#include "ui/ModeDisplay.h"

#include <gtest/gtest.h>

// The arithmetic the suite's panels and the single-module editors share: which cell of
// the selector sheet each button state shows, mode stepping and the post-layout geometry.
TEST (ModeDisplay, SelectorCellsAndModeStepping)
{
    // State index = 8 on + 4 disabled + 2 pressed + over.
    using Rows = std::array<int, 15>;
    EXPECT_EQ (ModeDisplay::selectorRows (true, true), Rows{});
    EXPECT_EQ (ModeDisplay::selectorRows (true, false), (Rows{1, 2, 3, 3, 1, 2, 3, 3, 1, 2, 3, 3, 1, 2, 3}));
    Rows four, five;
    four.fill (4);
    five.fill (5);
    EXPECT_EQ (ModeDisplay::selectorRows (false, true), four);
    EXPECT_EQ (ModeDisplay::selectorRows (false, false), five);

    const std::array<int, 4> stepping[] = {
        // current, count, previous, next
        {0, 7, 6, 1},
        {6, 7, 5, 0},
        {13, 14, 12, 0},
        {0, 1, 0, 0},
        {0, 0, 0, 0},
    };
    for (auto [current, count, previous, next] : stepping)
    {
        EXPECT_EQ (ModeDisplay::previousMode (current, count), previous) << current << "/" << count;
        EXPECT_EQ (ModeDisplay::nextMode (current, count), next) << current << "/" << count;
    }
}

TEST (ModeDisplay, SelectorRowAndButtonAreas)
{
    // The suite's Dynamics row: seven 4 × 4 buttons from the first at 135, 237.
    auto row = ModeDisplay::selectorRow ({135, 237, 4, 4}, 7);
    ASSERT_EQ (row.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (row[(size_t) i], juce::Rectangle<int> (102 + 10 * i, 234, 10, 10)) << i;
    // Fourteen, centred on the first's centre 683: (4 + 10 × 13) div 2 = 67.
    auto spaceRow = ModeDisplay::selectorRow ({681, 237, 4, 4}, 14);
    EXPECT_EQ (spaceRow.front(), juce::Rectangle<int> (613, 234, 10, 10));
    EXPECT_EQ (spaceRow.back(), juce::Rectangle<int> (743, 234, 10, 10));
    // Kelo Space's: from 208, x0 = 208 + 2 - 67 = 143, grown by 3.
    EXPECT_EQ (ModeDisplay::selectorRow ({208, 196, 4, 4}, 14).front(), juce::Rectangle<int> (140, 193, 10, 10));
    EXPECT_TRUE (ModeDisplay::selectorRow ({0, 0, 4, 4}, 0).empty());

    EXPECT_EQ (ModeDisplay::grownPrevModeButton ({31, 155, 10, 17}), juce::Rectangle<int> (11, 130, 40, 67));
    EXPECT_EQ (ModeDisplay::grownNextModeButton ({233, 155, 10, 17}), juce::Rectangle<int> (223, 130, 40, 67));
}
