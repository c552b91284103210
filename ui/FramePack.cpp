/*
 * Turns a sprite sheet into one block of separately compressed PNG frames, and finds a frame's
 * bytes in such a block again. Writing collects the frames and their offsets first and puts the
 * header and index in front at the end, once all lengths are known. Reading checks the header and
 * the whole index before an offset is used; looking up a frame repeats that check on each call, so
 * it needs no earlier call and keeps no state. Both directions share one header length formula,
 * which makes writer and reader agree on where the first frame starts.
 */
#include "ui/FramePack.h"

#include <cstring>

namespace
{
constexpr char signature[8] = {'K', 'E', 'L', 'O', 'F', 'R', 'M', 'S'};
constexpr size_t fixedHeaderBytes = sizeof (signature) + 4 * 4;

juce::uint32 readBigEndian (const juce::uint8* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 v)
{
    const juce::uint8 bytes[] = {(juce::uint8) (v >> 24), (juce::uint8) (v >> 16), (juce::uint8) (v >> 8), (juce::uint8) v};
    out.write (bytes, sizeof (bytes));
}

// There is one more offset than frames, because the last one marks where the last frame ends. A
// pack of 6 frames has its first PNG at 24 + 4 * 7 = 52.
size_t headerBytes (int numFrames) noexcept
{
    return fixedHeaderBytes + 4 * ((size_t) numFrames + 1);
}

// Does no bounds check: the caller must know that the whole index lies inside the data. Index may
// equal the number of frames, which reads the closing offset.
juce::uint32 offsetAt (const void* data, int index) noexcept
{
    return readBigEndian (static_cast<const juce::uint8*> (data) + fixedHeaderBytes + 4 * (size_t) index);
}
} // namespace

juce::Point<int> FramePack::Layout::frameSize() const noexcept
{
    // Integer division drops leftover pixels at the right and bottom: a sheet 100 wide in 3
    // columns gives frames 33 wide.
    if (columns < 1 || rows < 1)
        return {};
    return {sheetWidth / columns, sheetHeight / rows};
}

juce::MemoryBlock FramePack::pack (const juce::Image& sheet, int columns, int rows)
{
    columns = juce::jmax (0, columns);
    rows = juce::jmax (0, rows);
    const Layout layout{sheet.getWidth(), sheet.getHeight(), columns, rows};
    const auto frame = layout.frameSize();

    juce::MemoryOutputStream frames;
    juce::Array<juce::uint32> offsets;
    const auto first = headerBytes (layout.numFrames());
    juce::PNGImageFormat png;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            // The stream holds frames only, so the header length is added to count from the start
            // of the pack. A cell without pixels writes nothing, and its offset equals the next
            // one.
            offsets.add ((juce::uint32) (first + frames.getDataSize()));
            if (frame.x > 0 && frame.y > 0)
                png.writeImageToStream (sheet.getClippedImage ({c * frame.x, r * frame.y, frame.x, frame.y}), frames);
        }
    offsets.add ((juce::uint32) (first + frames.getDataSize()));

    juce::MemoryOutputStream out;
    out.write (signature, sizeof (signature));
    for (auto v : {layout.sheetWidth, layout.sheetHeight, columns, rows})
        writeBigEndian (out, (juce::uint32) v);
    for (auto offset : offsets)
        writeBigEndian (out, offset);
    out << frames.getMemoryBlock();
    return out.getMemoryBlock();
}

std::optional<FramePack::Layout> FramePack::readLayout (const void* data, size_t size) noexcept
{
    if (data == nullptr || size < fixedHeaderBytes || std::memcmp (data, signature, sizeof (signature)) != 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data) + sizeof (signature);
    juce::uint32 fields[4];
    for (int i = 0; i < 4; ++i)
        fields[i] = readBigEndian (bytes + 4 * i);
    // Each field fits an int, and the grid stays small enough that its index fits the file.
    for (auto v : fields)
        if (v > (juce::uint32) std::numeric_limits<int>::max())
            return {};
    // Multiplied in 64 bits, since two fields that each fit an int can have a product that does
    // not.
    const auto columns = (juce::uint64) fields[2], rows = (juce::uint64) fields[3];
    if (columns * rows > (juce::uint64) maxFrames)
        return {};

    const Layout layout{(int) fields[0], (int) fields[1], (int) columns, (int) rows};
    const auto first = headerBytes (layout.numFrames());
    // The index must lie wholly inside the data before the loop below reads it.
    if (size < first || size > (size_t) std::numeric_limits<juce::uint32>::max())
        return {};

    // Offsets may repeat, which means an empty frame, but never fall, so the subtraction in
    // frameBytes cannot wrap around.
    auto previous = (juce::uint64) first;
    for (int i = 0; i <= layout.numFrames(); ++i)
    {
        const auto offset = (juce::uint64) offsetAt (data, i);
        if (offset < previous || offset > size || (i == 0 && offset != first))
            return {};
        previous = offset;
    }
    return layout;
}

FramePack::Bytes FramePack::frameBytes (const void* data, size_t size, int index) noexcept
{
    const auto layout = readLayout (data, size);
    if (!layout.has_value() || !juce::isPositiveAndBelow (index, layout->numFrames()))
        return {};
    const auto start = offsetAt (data, index), end = offsetAt (data, index + 1);
    return {static_cast<const char*> (data) + start, (size_t) (end - start)};
}
