/*
 * Indexes a table of embedded files by image name and serves sizes, decoded images, sprite frames
 * and fonts from it. The constructor builds the index, then applies the manifest's grids to it,
 * then loads the typefaces; image pixels wait until somebody asks. A request finds its entry by
 * name, gets the raw bytes for a scale through the lookup function, checks them and decodes them,
 * with the shared cache in between. Entries are created only in the constructor and stay at their
 * address, which the cache keys and the sprite sheets' callbacks rely on.
 */
#include "ui/GraphicsResource.h"

#include "plugin/ResourceTable.h"
#include "ui/FallbackTypeface.h"
#include "ui/FramePack.h"

#include <cstring>
#include <zlib.h>

GraphicsResource* GraphicsResource::instance = nullptr;

namespace
{
// Eight signature bytes, then the first chunk's length, type, width and height at four bytes each:
// 8 + 4 + 4 + 4 + 4 = 24.
constexpr int pngHeaderBytes = 24;
constexpr int smallestDecodableSize = 5; // four bytes or fewer are no image
} // namespace

//==============================================================================
GraphicsResource::Resources GraphicsResource::Resources::embedded()
{
    Resources r;
    r.files.reserve ((size_t) BinaryData::namedResourceListSize);
    // The two arrays run in parallel: the same index gives a resource's identifier and its
    // original file name.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        r.files.push_back ({BinaryData::namedResourceList[i], BinaryData::resourceFileNames[i]});
    r.lookup = [] (const char* identifier, int& size)
    { return BinaryData::getNamedResource (identifier, size); };
    return r;
}

const char* GraphicsResource::typefaceFileName (int index) noexcept
{
    static const char* const names[numTypefaces] = {"Inter-Bold.otf", "Inter-SemiBold.otf", "Inter-Medium.otf",
                                                    "Inter-MediumItalic.otf", "Inter-Regular.otf"};
    return juce::isPositiveAndBelow (index, numTypefaces) ? names[index] : "";
}

const char* GraphicsResource::fallbackFontFileName (int index) noexcept
{
    static const char* const names[numTypefaces] = {"DejaVuSans-Bold.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans.ttf",
                                                    "DejaVuSans.ttf", "DejaVuSans.ttf"};
    return juce::isPositiveAndBelow (index, numTypefaces) ? names[index] : "";
}

GraphicsResource::GraphicsResource (Resources source)
    : resources (std::move (source))
{
    // Pair the 1x and 2x files by image name; a later file of the same name and scale wins.
    for (const auto& file : resources.files)
    {
        const auto image = imageFileFor (file.fileName);
        if (image.name.isEmpty())
            continue;
        auto& entry = entries[image.name];
        if (entry == nullptr)
            entry = std::make_unique<ImageEntry>();
        // Both values are set together, so a later file replaces the earlier one whole: a ".png"
        // that follows a ".frames" of the same name and scale also turns the pack flag off.
        entry->identifiers[image.scaleIndex] = file.identifier;
        entry->framePack[image.scaleIndex] = image.framePack;
    }

    // Has to come after the loop above, because the manifest only fills in entries that already
    // exist.
    readManifest();

    // Gives null and size 0 for a name that is not in the table. The first file of that name is
    // used, unlike images, where the last one wins.
    const auto bytesOfFile = [this] (const char* fileName, int& size) -> const char*
    {
        size = 0;
        for (const auto& file : resources.files)
            if (file.fileName == fileName)
                return resources.lookup (file.identifier.toRawUTF8(), size);
        return nullptr;
    };

    // Each fallback file is read once, for the typefaces that share it.
    std::map<juce::String, std::shared_ptr<const FallbackTypeface::Face>> fallbacks;
    for (int index = 0; index < numTypefaces; ++index)
    {
        int size = 0;
        const auto* data = bytesOfFile (typefaceFileName (index), size);
        if (data == nullptr || size <= 0)
            continue;

        const juce::String fallbackFile (fallbackFontFileName (index));
        // The map is asked whether the key exists, not whether the face is null, so a fallback
        // that could not be read is not tried again for the next typeface.
        if (fallbacks.count (fallbackFile) == 0)
        {
            int fallbackSize = 0;
            const auto* fallbackData = bytesOfFile (fallbackFile.toRawUTF8(), fallbackSize);
            fallbacks[fallbackFile] = fallbackSize > 0 ? FallbackTypeface::readFace (fallbackData, (size_t) fallbackSize) : nullptr;
        }
        if (const auto& fallback = fallbacks[fallbackFile])
            typefaces[index] = FallbackTypeface::create (FallbackTypeface::readFace (data, (size_t) size), fallback);
        // Reached with null when the fallback font is missing or the pair could not be made; the
        // interface font then works alone.
        if (typefaces[index] == nullptr)
            typefaces[index] = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
}

GraphicsResource::~GraphicsResource()
{
    // When a store is replaced, the static pointer already names the new one by the time the old
    // one is destroyed, and this test keeps it from being cleared.
    if (instance == this)
        instance = nullptr;
}

GraphicsResource* GraphicsResource::getInstance()
{
    if (instance == nullptr)
    {
        // Not leaked: the base class registers the object with JUCE, which deletes it at shutdown,
        // and the destructor then clears the pointer.
        auto* store = new GraphicsResource (Resources::embedded());
        instance = store;
    }
    return instance;
}

// Takes ownership. A null store leaves no instance, so the next getInstance builds one over the
// embedded resources.
void GraphicsResource::replaceInstance (std::unique_ptr<GraphicsResource> store)
{
    auto* old = instance;
    instance = store.release();
    delete old;
}

void GraphicsResource::readManifest()
{
    for (const auto& file : resources.files)
    {
        if (file.fileName != manifestFileName)
            continue;

        int size = 0;
        const auto* data = resources.lookup (file.identifier.toRawUTF8(), size);
        if (data == nullptr || size <= 0)
            return;

        const auto manifest = juce::JSON::parse (juce::String::fromUTF8 (data, size));
        // Manifest rows for images that are not in the table are passed over. A missing or
        // negative count becomes 0, which the rest of the store treats as having no grid.
        if (const auto* images = manifest["images"].getArray())
            for (const auto& image : *images)
                if (auto* entry = find (image["name"].toString()))
                {
                    entry->grid.columns = juce::jmax (0, (int) image["columns"]);
                    entry->grid.rows = juce::jmax (0, (int) image["rows"]);
                }
        return;
    }
}

//==============================================================================
int GraphicsResource::scaleIndexFor (float physicalPixelScaleFactor) noexcept
{
    // Any scale above 1 takes the larger bitmap, so 1.25 gives index 1, while 1.0 and below give
    // 0.
    return physicalPixelScaleFactor > 1.0f ? 1 : 0;
}

int GraphicsResource::getScaleIndex (juce::Graphics& g)
{
    return scaleIndexFor (g.getInternalContext().getPhysicalPixelScaleFactor());
}

GraphicsResource::ImageFile GraphicsResource::imageFileFor (const juce::String& fileName)
{
    const juce::String packExtension (FramePack::fileExtension);
    const bool framePack = fileName.endsWith (packExtension);
    if (!framePack && !fileName.endsWith (".png"))
        return {};

    const auto stem = fileName.dropLastCharacters (framePack ? packExtension.length() : 4);
    if (stem.endsWith ("@2x"))
        return {stem.dropLastCharacters (3), 1, framePack};
    // The scale mark can stand before a "-1" ending, which belongs to the image name:
    // "dial@2x-1.png" becomes "dial-1" at scale index 1 and so pairs with "dial-1.png".
    if (stem.endsWith ("@2x-1"))
        return {stem.dropLastCharacters (5) + "-1", 1, framePack};
    return {stem, 0, framePack};
}

juce::Point<int> GraphicsResource::readPngHeaderSize (const void* data, size_t size) noexcept
{
    if (data == nullptr || size < (size_t) pngHeaderBytes)
        return {};
    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto bigEndian = [bytes] (int offset)
    {
        return ((juce::uint32) bytes[offset] << 24) | ((juce::uint32) bytes[offset + 1] << 16) | ((juce::uint32) bytes[offset + 2] << 8) | (juce::uint32) bytes[offset + 3];
    };
    // Sizes beyond int are no picture anybody draws; keep them from turning negative.
    const auto clampToInt = [] (juce::uint32 v)
    { return (int) juce::jmin (v, (juce::uint32) 0x7fffffff); };
    // Width and height are the first two fields of the header chunk's data, which begins at 8 + 4
    // + 4 = 16.
    return {clampToInt (bigEndian (16)), clampToInt (bigEndian (20))};
}

bool GraphicsResource::isDecodable (const void* data, size_t size) noexcept
{
    static const juce::uint8 signature[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    const auto* bytes = static_cast<const juce::uint8*> (data);
    // Null gives false here, while other bytes without the PNG signature give true.
    if (data == nullptr || size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return data != nullptr; // not a PNG: JUCE's other readers decide

    // JUCE's PNG reader takes the process down on a libpng error with the system's
    // libpng, so only whole files with intact chunks reach it.
    size_t offset = sizeof (signature);
    bool sawHeader = false;
    // A chunk takes at least 12 bytes: length, type and checksum at four each. Offset never passes
    // size, because a chunk is stepped over only after it was found to fit.
    while (offset + 12 <= size)
    {
        const auto length = ((juce::uint32) bytes[offset] << 24) | ((juce::uint32) bytes[offset + 1] << 16) | ((juce::uint32) bytes[offset + 2] << 8) | (juce::uint32) bytes[offset + 3];
        // Compared by subtraction, which the loop condition keeps from going below zero; adding a
        // huge length to the offset could wrap where size_t has 32 bits.
        if (length > size - offset - 12)
            return false;
        const auto* type = bytes + offset + 4;
        const auto* stored = type + 4 + length;
        const auto crc = ((juce::uint32) stored[0] << 24) | ((juce::uint32) stored[1] << 16) | ((juce::uint32) stored[2] << 8) | (juce::uint32) stored[3];
        // A PNG checksum covers the chunk's type and data but not its length field, hence the 4
        // extra bytes starting at the type.
        if ((juce::uint32) crc32 (0L, type, (uInt) (length + 4)) != crc)
            return false;
        if (!sawHeader && std::memcmp (type, "IHDR", 4) != 0)
            return false;
        sawHeader = true;
        // The end chunk settles it, and bytes after it are not looked at. Leaving the loop without
        // having met one means the file was cut short.
        if (std::memcmp (type, "IEND", 4) == 0)
            return true;
        offset += 12 + length;
    }
    return false;
}

//==============================================================================
GraphicsResource::ImageEntry* GraphicsResource::find (const juce::String& name) const
{
    const auto it = entries.find (name);
    return it == entries.end() ? nullptr : it->second.get();
}

bool GraphicsResource::hasImage (const juce::String& name) const
{
    return find (name) != nullptr;
}

juce::StringArray GraphicsResource::getImageNames() const
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.first);
    return names;
}

const char* GraphicsResource::bytesOf (const ImageEntry& entry, int scaleIndex, size_t& size) const
{
    size = 0;
    const auto& id = entry.identifiers[juce::jlimit (0, 1, scaleIndex)];
    // An image may exist at one scale only, which leaves the other identifier empty. Calling an
    // empty std::function would throw, so that is tested too.
    if (id.isEmpty() || !resources.lookup)
        return nullptr;
    int length = 0;
    const auto* data = resources.lookup (id.toRawUTF8(), length);
    if (data == nullptr || length <= 0)
        return nullptr;
    size = (size_t) length;
    return data;
}

juce::Point<int> GraphicsResource::sizeOf (ImageEntry& entry, int scaleIndex)
{
    scaleIndex = juce::jlimit (0, 1, scaleIndex);
    // A flag of its own records the attempt, so a file whose size cannot be read stays at 0 x 0
    // without being read again. Missing bytes need no branch here, since both readers accept null.
    if (!entry.sizeRead[scaleIndex])
    {
        size_t size = 0;
        const auto* data = bytesOf (entry, scaleIndex, size);
        if (entry.framePack[scaleIndex])
        {
            if (const auto layout = FramePack::readLayout (data, size))
                entry.sizes[scaleIndex] = {layout->sheetWidth, layout->sheetHeight};
        }
        else
        {
            entry.sizes[scaleIndex] = readPngHeaderSize (data, size);
        }
        entry.sizeRead[scaleIndex] = true;
    }
    return entry.sizes[scaleIndex];
}

namespace
{
// The one gate before JUCE's decoders, for whole files and for frames out of a pack alike. Null,
// tiny or damaged data becomes a null image.
juce::Image decodeFile (const char* data, size_t size)
{
    if (data == nullptr || size < (size_t) smallestDecodableSize || !GraphicsResource::isDecodable (data, size))
        return {};
    return juce::ImageFileFormat::loadFrom (data, size);
}
} // namespace

juce::Image GraphicsResource::decodePackedFrame (const ImageEntry& entry, int scaleIndex, int frameIndex) const
{
    size_t size = 0;
    const auto* data = bytesOf (entry, scaleIndex, size);
    // Missing bytes, a broken pack and an index outside the grid all give an empty range, which
    // decodeFile turns into a null image.
    const auto frame = FramePack::frameBytes (data, size, frameIndex);
    return decodeFile (frame.data, frame.size);
}

juce::Image GraphicsResource::decodeWhole (const ImageEntry& entry, int scaleIndex) const
{
    size_t size = 0;
    const auto* data = bytesOf (entry, scaleIndex, size);
    if (!entry.framePack[scaleIndex])
        return decodeFile (data, size);

    // A pack drawn whole: its frames put back in their cells, pixel for pixel.
    const auto layout = FramePack::readLayout (data, size);
    if (!layout.has_value() || layout->sheetWidth < 1 || layout->sheetHeight < 1)
        return {};
    const auto cell = layout->frameSize();
    // Created cleared, so a frame that cannot be decoded, and any edge pixels the grid does not
    // cover, stay transparent.
    juce::Image sheet (juce::Image::ARGB, layout->sheetWidth, layout->sheetHeight, true);
    juce::Image::BitmapData out (sheet, juce::Image::BitmapData::writeOnly);
    for (int i = 0; i < layout->numFrames(); ++i)
    {
        auto frame = decodePackedFrame (entry, scaleIndex, i);
        // Only frames of exactly the cell's size are copied, which keeps the row copies below
        // within both images.
        if (frame.getWidth() != cell.x || frame.getHeight() != cell.y)
            continue;
        // A PNG without alpha may decode to another pixel format; the raw copy below needs the
        // same bytes per pixel on both sides.
        frame = frame.convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData in (frame, juce::Image::BitmapData::readOnly);
        // Frames run row by row: with 4 columns, frame 6 lands in column 2, row 1. An empty grid
        // has no frames, so the division by columns is not reached.
        const auto x = (i % layout->columns) * cell.x, y = (i / layout->columns) * cell.y;
        for (int row = 0; row < cell.y; ++row)
            std::memcpy (out.getPixelPointer (x, y + row), in.getLinePointer (row), (size_t) cell.x * (size_t) out.pixelStride);
    }
    return sheet;
}

juce::Image GraphicsResource::frameOf (ImageEntry& entry, int scaleIndex, int frameIndex)
{
    // Cache keys hold the entry, the scale and the frame, so each packed frame is kept and
    // released on its own.
    if (entry.framePack[scaleIndex])
        return decoded.get ({&entry, scaleIndex, frameIndex},
                            [&]
                            { return decodePackedFrame (entry, scaleIndex, frameIndex); });

    // A PNG sheet is decoded whole; its frames are views into it. A single frame is the image itself.
    const auto whole = decoded.get ({&entry, scaleIndex, -1}, [&]
                                    { return decodeWhole (entry, scaleIndex); });
    const auto columns = entry.grid.columns, rows = entry.grid.rows;
    if (columns == 1 && rows == 1)
        return whole;
    const auto width = whole.getWidth() / columns, height = whole.getHeight() / rows;
    // Also catches a sheet that failed to decode, whose width and height are 0.
    if (width < 1 || height < 1)
        return {};
    // In a 400 x 200 sheet of 4 x 2 frames, frame 5 is column 1, row 1, and so starts at (100,
    // 100). The view shares the sheet's pixels and keeps them alive.
    return whole.getClippedImage ({(frameIndex % columns) * width, (frameIndex / columns) * height, width, height});
}

juce::Image GraphicsResource::getImage (int scaleIndex, const juce::String& name)
{
    auto* entry = find (name);
    if (entry == nullptr)
        return {};
    // Clamped before it goes into the key; otherwise an index of 2 would be cached apart from the
    // index 1 it stands for.
    scaleIndex = juce::jlimit (0, 1, scaleIndex);
    return decoded.get ({entry, scaleIndex, -1}, [&]
                        { return decodeWhole (*entry, scaleIndex); });
}

juce::Image GraphicsResource::getImage (juce::Graphics& g, const juce::String& name)
{
    return getImage (getScaleIndex (g), name);
}

juce::Point<int> GraphicsResource::getImageSize (const juce::String& name)
{
    auto* entry = find (name);
    // Scale 0 is asked for whatever the screen, which makes this the logical size. An image that
    // has only an "@2x" file therefore gives 0 x 0.
    return entry != nullptr ? sizeOf (*entry, 0) : juce::Point<int>();
}

juce::Point<int> GraphicsResource::getSpriteSize (const juce::String& name)
{
    const auto grid = getGrid (name);
    if (grid.columns < 1 || grid.rows < 1)
        return {};
    const auto size = getImageSize (name);
    return {size.x / grid.columns, size.y / grid.rows};
}

GraphicsResource::Grid GraphicsResource::getGrid (const juce::String& name) const
{
    const auto* entry = find (name);
    return entry != nullptr ? entry->grid : Grid{};
}

// The reference stays good for the life of the store, because a sheet is never replaced once made.
// Unknown names share one empty sheet.
SpriteSheet& GraphicsResource::getSpriteSheet (int scaleIndex, const juce::String& name)
{
    auto* entry = find (name);
    if (entry == nullptr)
        return emptySheet;

    scaleIndex = juce::jlimit (0, 1, scaleIndex);
    auto& sheet = entry->sheets[scaleIndex];
    if (sheet == nullptr)
    {
        const auto size = sizeOf (*entry, scaleIndex);
        const auto columns = entry->grid.columns, rows = entry->grid.rows;
        // The grid is common to both scales but the size comes from this scale's own file: 4
        // columns give frames 100 wide from a 400 wide sheet and 200 wide from its 800 wide twin.
        const auto frame = columns > 0 && rows > 0 ? juce::Point<int> (size.x / columns, size.y / rows) : juce::Point<int>();
        // The callback keeps plain pointers to the store and the entry. That holds because the
        // entry owns the sheet and the store owns the entry.
        sheet = std::make_unique<SpriteSheet> (columns, rows, frame.x, frame.y,
                                               [this, entry, scaleIndex] (int index)
                                               { return frameOf (*entry, scaleIndex, index); });
    }
    return *sheet;
}

void GraphicsResource::releaseUnheldImages()
{
    // Only the cache is touched: entries, sizes and sheets stay, so references from getSpriteSheet
    // remain valid and a dropped image is decoded again on request.
    decoded.releaseUnheld();
}

size_t GraphicsResource::getDecodedBytes() const
{
    return decoded.getBytes();
}

juce::Typeface::Ptr GraphicsResource::getTypeface (int index) const
{
    return juce::isPositiveAndBelow (index, numTypefaces) ? typefaces[index] : nullptr;
}

juce::Font GraphicsResource::getFont (int index) const
{
    // Null covers both an index out of range and a font file that was missing or unreadable, so
    // callers get a usable font either way.
    if (auto typeface = getTypeface (index))
        return juce::Font (typeface);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
}
