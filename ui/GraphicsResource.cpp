#include "ui/GraphicsResource.h"

#include "plugin/ResourceTable.h"

#include <cstring>
#include <zlib.h>

GraphicsResource* GraphicsResource::instance = nullptr;

namespace
{
constexpr int pngHeaderBytes = 24;
constexpr int smallestDecodableSize = 5; // four bytes or fewer are no image
} // namespace

//==============================================================================
class GraphicsResource::BinaryResourceLoader : public GraphicsResource::ResourceLoader
{
public:
    BinaryResourceLoader (const GraphicsResource::Resources& source, juce::String oneX, juce::String twoX)
        : resources (source)
        , identifiers{std::move (oneX), std::move (twoX)}
    {
    }

    void readData (int scaleIndex, juce::MemoryBlock& block) override
    {
        int size = 0;
        const auto* data = bytes (scaleIndex, size);
        if (data != nullptr && block.getSize() > 0 && (size_t) size >= block.getSize())
            block.copyFrom (data, 0, block.getSize());
    }

    juce::Image loadImage (int scaleIndex) override
    {
        int size = 0;
        const auto* data = bytes (scaleIndex, size);
        if (data == nullptr || size < smallestDecodableSize || !GraphicsResource::isDecodable (data, (size_t) size))
            return {};
        return juce::ImageCache::getFromMemory (data, size);
    }

private:
    const char* bytes (int scaleIndex, int& size) const
    {
        size = 0;
        const auto& id = identifiers[juce::jlimit (0, 1, scaleIndex)];
        if (id.isEmpty() || !resources.lookup)
            return nullptr;
        const auto* data = resources.lookup (id.toRawUTF8(), size);
        return size > 0 ? data : nullptr;
    }

    const GraphicsResource::Resources& resources;
    juce::String identifiers[2];
};

//==============================================================================
GraphicsResource::Resources GraphicsResource::Resources::embedded()
{
    Resources r;
    r.files.reserve ((size_t) BinaryData::namedResourceListSize);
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

GraphicsResource::GraphicsResource (Resources source)
    : resources (std::move (source))
{
    // Pair the 1x and 2x files by image name; a later file of the same name and scale wins.
    std::map<juce::String, std::array<juce::String, 2>> files;
    for (const auto& file : resources.files)
    {
        const auto image = imageFileFor (file.fileName);
        if (image.name.isNotEmpty())
            files[image.name][(size_t) image.scaleIndex] = file.identifier;
    }

    for (auto& [name, ids] : files)
    {
        auto entry = std::make_unique<ImageEntry>();
        entry->loader = std::make_unique<BinaryResourceLoader> (resources, ids[0], ids[1]);
        entries[name] = std::move (entry);
    }

    readManifest();

    for (int index = 0; index < numTypefaces; ++index)
        for (const auto& file : resources.files)
            if (file.fileName == typefaceFileName (index))
            {
                int size = 0;
                if (const auto* data = resources.lookup (file.identifier.toRawUTF8(), size); data != nullptr && size > 0)
                    typefaces[index] = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
                break;
            }
}

GraphicsResource::~GraphicsResource()
{
    if (instance == this)
        instance = nullptr;
}

GraphicsResource* GraphicsResource::getInstance()
{
    if (instance == nullptr)
    {
        auto* store = new GraphicsResource (Resources::embedded());
        instance = store;
    }
    return instance;
}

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
    return physicalPixelScaleFactor > 1.0f ? 1 : 0;
}

int GraphicsResource::getScaleIndex (juce::Graphics& g)
{
    return scaleIndexFor (g.getInternalContext().getPhysicalPixelScaleFactor());
}

GraphicsResource::ImageFile GraphicsResource::imageFileFor (const juce::String& fileName)
{
    if (!fileName.endsWith (".png"))
        return {};

    const auto stem = fileName.dropLastCharacters (4);
    if (stem.endsWith ("@2x"))
        return {stem.dropLastCharacters (3), 1};
    if (stem.endsWith ("@2x-1"))
        return {stem.dropLastCharacters (5) + "-1", 1};
    return {stem, 0};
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
    return {clampToInt (bigEndian (16)), clampToInt (bigEndian (20))};
}

bool GraphicsResource::isDecodable (const void* data, size_t size) noexcept
{
    static const juce::uint8 signature[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (data == nullptr || size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return data != nullptr; // not a PNG: JUCE's other readers decide

    // JUCE's PNG reader takes the process down on a libpng error with the system's
    // libpng, so only whole files with intact chunks reach it.
    size_t offset = sizeof (signature);
    bool sawHeader = false;
    while (offset + 12 <= size)
    {
        const auto length = ((juce::uint32) bytes[offset] << 24) | ((juce::uint32) bytes[offset + 1] << 16) | ((juce::uint32) bytes[offset + 2] << 8) | (juce::uint32) bytes[offset + 3];
        if (length > size - offset - 12)
            return false;
        const auto* type = bytes + offset + 4;
        const auto* stored = type + 4 + length;
        const auto crc = ((juce::uint32) stored[0] << 24) | ((juce::uint32) stored[1] << 16) | ((juce::uint32) stored[2] << 8) | (juce::uint32) stored[3];
        if ((juce::uint32) crc32 (0L, type, (uInt) (length + 4)) != crc)
            return false;
        if (!sawHeader && std::memcmp (type, "IHDR", 4) != 0)
            return false;
        sawHeader = true;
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

GraphicsResource::ScaledImage& GraphicsResource::loadScale (ImageEntry& entry, int scaleIndex)
{
    auto& scaled = entry.scales[juce::jlimit (0, 1, scaleIndex)];
    if (scaled.image.isNull())
        scaled.image = entry.loader->loadImage (juce::jlimit (0, 1, scaleIndex));
    if (scaled.width < 1 || scaled.height < 1)
    {
        scaled.width = scaled.image.getWidth();
        scaled.height = scaled.image.getHeight();
    }
    return scaled;
}

const GraphicsResource::ScaledImage& GraphicsResource::getImage (int scaleIndex, const juce::String& name)
{
    auto* entry = find (name);
    return entry != nullptr ? loadScale (*entry, scaleIndex) : emptyImage;
}

const GraphicsResource::ScaledImage& GraphicsResource::getImage (juce::Graphics& g, const juce::String& name)
{
    return getImage (getScaleIndex (g), name);
}

juce::Point<int> GraphicsResource::getImageSize (const juce::String& name)
{
    auto* entry = find (name);
    if (entry == nullptr)
        return {};

    auto& scaled = entry->scales[0];
    if (scaled.width >= 1 && scaled.height >= 1)
        return {scaled.width, scaled.height};

    juce::MemoryBlock header ((size_t) pngHeaderBytes, true);
    entry->loader->readData (0, header);
    const auto size = readPngHeaderSize (header.getData(), header.getSize());
    scaled.width = size.x;
    scaled.height = size.y;
    return size;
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

SpriteSheet& GraphicsResource::getSpriteSheet (int scaleIndex, const juce::String& name)
{
    auto* entry = find (name);
    if (entry == nullptr)
        return emptySheet;

    auto& scaled = loadScale (*entry, scaleIndex);
    if (scaled.sheet == nullptr)
        scaled.sheet = std::make_unique<SpriteSheet> (scaled.image, entry->grid.columns, entry->grid.rows);
    return *scaled.sheet;
}

juce::Typeface::Ptr GraphicsResource::getTypeface (int index) const
{
    return juce::isPositiveAndBelow (index, numTypefaces) ? typefaces[index] : nullptr;
}

juce::Font GraphicsResource::getFont (int index) const
{
    if (auto typeface = getTypeface (index))
        return juce::Font (typeface);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
}
