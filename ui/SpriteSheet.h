#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

/** One image of the graphics store seen as a grid of equal frames. A sheet holds
    no pixels: each frame is decoded when it is asked for, through the store's
    cache, so that only the frames a user sees cost memory. Copies share the
    frame source. */
class SpriteSheet
{
public:
    /** Decodes the frame of one index (column + row x columns); may give a null image. */
    using FrameSource = std::function<juce::Image (int frameIndex)>;

    SpriteSheet() = default;

    /** A grid of columns x rows frames of frameWidth x frameHeight pixels, taken
        from source. A grid without a column or a row has no frames. */
    SpriteSheet (int columns, int rows, int frameWidth, int frameHeight, FrameSource source);

    /** The frame of that cell (a null image when it cannot be decoded), or the opaque
        magenta placeholder of the frame's size for a cell outside the grid, so that
        a wrong index shows on screen. */
    juce::Image getFrame (int column, int row) const;

    int getNumFrames() const noexcept { return columns * rows; }

    int columns = 0, rows = 0;
    int frameWidth = 0, frameHeight = 0;

private:
    FrameSource source;
    std::shared_ptr<juce::Image> placeholder = std::make_shared<juce::Image>();
};
