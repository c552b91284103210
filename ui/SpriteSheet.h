#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One image of the graphics store cut into a grid of equal frames. The frames
    are views into the sheet's pixels (no copies), so a sheet costs its decoded
    image once, whatever the number of frames. Copies share everything. */
class SpriteSheet
{
public:
    SpriteSheet() = default;

    /** Cuts image into columns x rows cells of (width / columns) x (height / rows)
        pixels (integer division: a remainder at the right or bottom belongs to no
        frame). A grid without a column or a row has no frames. */
    SpriteSheet (const juce::Image& image, int columns, int rows);

    /** The frame of that cell, or the opaque magenta placeholder of the frame's
        size for a cell outside the grid, so that a wrong index shows on screen. */
    const juce::Image& getFrame (int column, int row) const;

    juce::Image image;
    int columns = 0, rows = 0;
    int frameWidth = 0, frameHeight = 0;
    std::vector<juce::Image> frames;

private:
    std::shared_ptr<juce::Image> placeholder = std::make_shared<juce::Image>();
};
