/*
 * Turns a cell of the grid into a frame index for the source, and answers a cell outside the grid
 * with a coloured placeholder.
 */
#include "ui/SpriteSheet.h"

namespace
{
constexpr juce::uint32 placeholderColour = 0xffff00ff;
}

// The frame sizes are worked out from the clamped columns and rows, so those two members must stay
// declared first.
SpriteSheet::SpriteSheet (int numColumns, int numRows, int width, int height, FrameSource frameSource)
    : columns (juce::jmax (0, numColumns))
    , rows (juce::jmax (0, numRows))
    , frameWidth (columns > 0 && rows > 0 ? juce::jmax (0, width) : 0)
    , frameHeight (columns > 0 && rows > 0 ? juce::jmax (0, height) : 0)
    , source (std::move (frameSource))
{
}

juce::Image SpriteSheet::getFrame (int column, int row) const
{
    if (column >= 0 && column < columns && row >= 0 && row < rows)
    {
        // A missing or undecodable image still has its cells, all empty.
        if (frameWidth < 1 || frameHeight < 1 || !source)
            return {};
        // Frames count row by row: with 4 columns, column 1 of row 2 is 1 + 2 x 4 = 9.
        return source (column + row * columns);
    }

    if (placeholder->isNull() && frameWidth > 0 && frameHeight > 0)
    {
        *placeholder = juce::Image (juce::Image::ARGB, frameWidth, frameHeight, false);
        placeholder->clear (placeholder->getBounds(), juce::Colour (placeholderColour));
    }
    return *placeholder;
}
