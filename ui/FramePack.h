#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The embedded form of a sprite sheet whose frames are decoded one at a time:
    every cell of the grid as a PNG of its own, behind a small index. The art tool
    writes one per sheet of more than one frame at build time; the graphics store
    decodes only the frames it is asked for, so an open editor costs the frames
    it shows, not its sheets (some of 128 large frames).

    Layout, integers as 32-bit big-endian: the 8 bytes "KELOFRMS", the sheet's
    width and height, columns and rows, then columns x rows + 1 offsets from the
    start of the file: frame i (column + row x columns) is the PNG between offsets
    i and i + 1. */
class FramePack
{
public:
    static constexpr const char* fileExtension = ".frames";

    struct Layout
    {
        int sheetWidth = 0, sheetHeight = 0, columns = 0, rows = 0;

        int numFrames() const noexcept { return columns * rows; }
        /** The sheet's size divided by the grid, as the sheet would be cut. */
        juce::Point<int> frameSize() const noexcept;
    };

    /** Every cell of sheet, cut into columns x rows, as a PNG behind the index.
        Cells are the sheet's own pixels, so each decodes to exactly its cell. */
    static juce::MemoryBlock pack (const juce::Image& sheet, int columns, int rows);

    /** The layout of packed bytes, or nothing when they are not a whole pack
        (wrong signature, a grid beyond maxFrames, an index out of order or
        pointing past the end). */
    static std::optional<Layout> readLayout (const void* data, size_t size) noexcept;

    /** One frame's PNG bytes inside a pack that readLayout accepted; an empty
        range for an index outside the grid. */
    struct Bytes
    {
        const char* data = nullptr;
        size_t size = 0;
    };
    static Bytes frameBytes (const void* data, size_t size, int index) noexcept;

    static constexpr int maxFrames = 1 << 16;
};
