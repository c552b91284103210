#pragma once

#include "ui/DecodedImageCache.h"
#include "ui/SpriteSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The one store, per loaded bundle, of the bitmaps and typefaces the editors
    draw with. It indexes the deliverable's embedded images by name (pairing each
    with its "@2x" twin): PNG files, and the art tool's frame packs of sheets with
    more than one frame (see FramePack). It takes each image's sprite grid from
    the embedded art manifest ("art-manifest.json"), and answers by image name:
    logical sizes (from the PNG header or the pack's index, no decoding), the
    decoded image of the scale a graphics context needs, and the sheet's frames.

    Frames are decoded one at a time when first drawn, from a pack without
    touching the rest of the sheet; decoded images are kept while a widget holds
    them (what is on screen) plus a small budget of recently used ones, and
    shared by every editor of the process. Message thread only. */
class GraphicsResource : public juce::DeletedAtShutdown
{
public:
    /** One resource of the table: its identifier and the file it was made from. */
    struct ResourceFile
    {
        juce::String identifier, fileName;
    };

    /** The files the store indexes and how their bytes are found. */
    struct Resources
    {
        std::vector<ResourceFile> files;
        /** Bytes and size of a resource by identifier; null and 0 when absent. */
        std::function<const char*(const char* identifier, int& size)> lookup;

        /** The deliverable's embedded resource table. */
        static Resources embedded();
    };

    struct Grid
    {
        int columns = 0, rows = 0; // 0 x 0: the manifest has no row for the image
    };

    /** What a resource's file name stands for: an image name, a scale index and
        whether it is a frame pack, or an empty name for a file that is neither a
        ".png" nor a ".frames". */
    struct ImageFile
    {
        juce::String name;
        int scaleIndex = 0;
        bool framePack = false;
    };

    static constexpr const char* manifestFileName = "art-manifest.json";
    static constexpr int numTypefaces = 5;
    enum TypefaceIndex
    {
        bold = 0,
        semiBold,
        medium,
        mediumItalic,
        regular
    };
    /** The font file of each typeface index. */
    static const char* typefaceFileName (int index) noexcept;
    /** The font that draws what that typeface has no glyph for (see FallbackTypeface). */
    static const char* fallbackFontFileName (int index) noexcept;

    explicit GraphicsResource (Resources resources);
    ~GraphicsResource() override;

    /** The bundle's store over the embedded resources, built on the first call. */
    static GraphicsResource* getInstance();
    static GraphicsResource* getInstanceWithoutCreating() noexcept { return instance; }

    /** Makes store the process's instance (deleting the previous one): for programs
        that draw with art of their own, such as the widget gallery. */
    static void replaceInstance (std::unique_ptr<GraphicsResource> store);

    /** 1 when the context draws to more device pixels than logical ones, else 0. */
    static int getScaleIndex (juce::Graphics& g);
    static int scaleIndexFor (float physicalPixelScaleFactor) noexcept;

    static ImageFile imageFileFor (const juce::String& fileName);

    /** Width and height from the first 24 bytes of a PNG (the header chunk's fields);
        (0, 0) when fewer bytes are given. The signature is not checked. */
    static juce::Point<int> readPngHeaderSize (const void* data, size_t size) noexcept;

    /** False for bytes that start as a PNG but are not a whole one with intact chunks. */
    static bool isDecodable (const void* data, size_t size) noexcept;

    bool hasImage (const juce::String& name) const;
    juce::StringArray getImageNames() const;

    /** The whole image at the context's scale, decoded (a frame pack's frames put
        together); a null image for an unknown or undecodable one. Holding it keeps
        it decoded. */
    juce::Image getImage (juce::Graphics& g, const juce::String& name);
    juce::Image getImage (int scaleIndex, const juce::String& name);
    /** The 1x image's size, from its PNG header. */
    juce::Point<int> getImageSize (const juce::String& name);
    /** One frame's logical size: the 1x size divided by the grid (0 x 0 without a grid). */
    juce::Point<int> getSpriteSize (const juce::String& name);
    Grid getGrid (const juce::String& name) const;
    /** The sheet of that scale, made on the first request and kept; its frames are
        decoded when asked for. An unknown name gives an empty sheet. */
    SpriteSheet& getSpriteSheet (int scaleIndex, const juce::String& name);

    /** Forgets the decoded images no widget holds: called when an editor closes. */
    void releaseUnheldImages();
    /** Bytes of decoded pixels the store keeps, held by widgets or not. */
    size_t getDecodedBytes() const;

    /** A font on typeface index (0 to 4) at JUCE's default height; the default
        sans-serif font when that typeface is missing. Where the fallback font is
        embedded too, the typeface draws with it what the interface font lacks. */
    juce::Font getFont (int index) const;
    juce::Typeface::Ptr getTypeface (int index) const;

private:
    struct ImageEntry
    {
        juce::String identifiers[2];
        bool framePack[2] = {false, false};
        Grid grid;
        juce::Point<int> sizes[2]; // of the whole image, from its header
        bool sizeRead[2] = {false, false};
        std::unique_ptr<SpriteSheet> sheets[2];
    };

    ImageEntry* find (const juce::String& name) const;
    const char* bytesOf (const ImageEntry& entry, int scaleIndex, size_t& size) const;
    juce::Point<int> sizeOf (ImageEntry& entry, int scaleIndex);
    juce::Image decodeWhole (const ImageEntry& entry, int scaleIndex) const;
    juce::Image decodePackedFrame (const ImageEntry& entry, int scaleIndex, int frameIndex) const;
    juce::Image frameOf (ImageEntry& entry, int scaleIndex, int frameIndex);
    void readManifest();

    Resources resources;
    std::map<juce::String, std::unique_ptr<ImageEntry>> entries;
    juce::Typeface::Ptr typefaces[numTypefaces];
    DecodedImageCache decoded;
    SpriteSheet emptySheet;

    static GraphicsResource* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicsResource)
};
