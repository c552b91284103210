#pragma once

#include "ui/SpriteSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The one store, per loaded bundle, of the bitmaps and typefaces the editors
    draw with. It indexes the deliverable's embedded PNG files by image name
    (pairing each with its "@2x" twin), takes each image's sprite grid from the
    embedded art manifest ("art-manifest.json"), and answers by image name:
    logical sizes (read from the PNG header, no decoding), the decoded image of
    the scale a graphics context needs, and the sheet cut into frames.

    Decoded images and sheets are kept for the life of the bundle and shared by
    every editor of the process; only the scales that are drawn get decoded.
    Message thread only. */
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

    /** Reads one image name's files (1x and 2x). */
    class ResourceLoader
    {
    public:
        virtual ~ResourceLoader() = default;
        /** Copies the first block.getSize() bytes of that scale's file into block when the
            file has that many; leaves block untouched otherwise. */
        virtual void readData (int scaleIndex, juce::MemoryBlock& block) = 0;
        /** The decoded file of that scale, or a null image. */
        virtual juce::Image loadImage (int scaleIndex) = 0;
    };

    struct ScaledImage
    {
        juce::Image image;
        std::unique_ptr<SpriteSheet> sheet;
        int width = 0, height = 0; // at scale 0 the logical size
    };

    struct Grid
    {
        int columns = 0, rows = 0; // 0 x 0: the manifest has no row for the image
    };

    /** What a resource's file name stands for: an image name and a scale index, or
        an empty name for a file that is not a ".png". */
    struct ImageFile
    {
        juce::String name;
        int scaleIndex = 0;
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

    explicit GraphicsResource (Resources resources);
    ~GraphicsResource() override;

    /** The bundle's store over the embedded resources, built on the first call. */
    static GraphicsResource* getInstance();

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

    const ScaledImage& getImage (juce::Graphics& g, const juce::String& name);
    const ScaledImage& getImage (int scaleIndex, const juce::String& name);
    /** The 1x image's size, from its PNG header. */
    juce::Point<int> getImageSize (const juce::String& name);
    /** One frame's logical size: the 1x size divided by the grid (0 x 0 without a grid). */
    juce::Point<int> getSpriteSize (const juce::String& name);
    Grid getGrid (const juce::String& name) const;
    /** The sheet of that scale, cut on the first request and kept. An unknown name
        gives an empty sheet. */
    SpriteSheet& getSpriteSheet (int scaleIndex, const juce::String& name);

    /** A font on typeface index (0 to 4) at JUCE's default height; the default
        sans-serif font when that typeface is missing. */
    juce::Font getFont (int index) const;
    juce::Typeface::Ptr getTypeface (int index) const;

private:
    struct ImageEntry
    {
        ScaledImage scales[2];
        Grid grid;
        std::unique_ptr<ResourceLoader> loader;
    };
    class BinaryResourceLoader;

    ImageEntry* find (const juce::String& name) const;
    ScaledImage& loadScale (ImageEntry& entry, int scaleIndex);
    void readManifest();

    Resources resources;
    std::map<juce::String, std::unique_ptr<ImageEntry>> entries;
    juce::Typeface::Ptr typefaces[numTypefaces];
    ScaledImage emptyImage;
    SpriteSheet emptySheet;

    static GraphicsResource* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicsResource)
};
