#include "ui/SpriteSheet.h"

namespace
{
constexpr juce::uint32 placeholderColour = 0xffff00ff;
}

SpriteSheet::SpriteSheet (const juce::Image& sheetImage, int numColumns, int numRows)
    : image (sheetImage)
    , columns (juce::jmax (0, numColumns))
    , rows (juce::jmax (0, numRows))
{
    if (columns == 0 || rows == 0)
        return;

    // A missing or undecodable image still has its cells, all empty.
    frameWidth = image.getWidth() / columns;
    frameHeight = image.getHeight() / rows;
    frames.reserve ((size_t) (columns * rows));

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            frames.push_back (frameWidth > 0 && frameHeight > 0
                                  ? image.getClippedImage ({c * frameWidth, r * frameHeight, frameWidth, frameHeight})
                                  : juce::Image());
}

const juce::Image& SpriteSheet::getFrame (int column, int row) const
{
    if (column >= 0 && column < columns && row >= 0 && row < rows)
        return frames[(size_t) (column + row * columns)];

    if (placeholder->isNull() && frameWidth > 0 && frameHeight > 0)
    {
        *placeholder = juce::Image (juce::Image::ARGB, frameWidth, frameHeight, false);
        placeholder->clear (placeholder->getBounds(), juce::Colour (placeholderColour));
    }
    return *placeholder;
}
