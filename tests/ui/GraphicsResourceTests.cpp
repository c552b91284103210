#include "UiTestSupport.h"

using kelotest::fixtureCellColour;

namespace
{
/** A store over files made in memory, for cases the embedded set cannot show. */
struct MemoryStore
{
    std::map<juce::String, juce::MemoryBlock> bytes;
    GraphicsResource::Resources resources;

    void add (const juce::String& fileName, juce::MemoryBlock block)
    {
        resources.files.push_back ({fileName + "_id", fileName});
        bytes[fileName + "_id"] = std::move (block);
    }

    std::unique_ptr<GraphicsResource> build()
    {
        resources.lookup = [this] (const char* id, int& size) -> const char*
        {
            const auto it = bytes.find (juce::String (id));
            size = it == bytes.end() ? 0 : (int) it->second.getSize();
            return it == bytes.end() ? nullptr : static_cast<const char*> (it->second.getData());
        };
        return std::make_unique<GraphicsResource> (resources);
    }
};

juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock manifestWith (const juce::String& name, int columns, int rows)
{
    const auto text = "{\"deliverable\": \"x\", \"images\": [{\"name\": \"" + name + "\", \"columns\": " + juce::String (columns) + ", \"rows\": " + juce::String (rows) + "}]}";
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}
} // namespace

TEST (GraphicsResource, PairsFileNamesWithImageNamesAndScales)
{
    const struct
    {
        const char* file;
        const char* name;
        int scale;
    } cases[] = {
        {"dyn-knob.png", "dyn-knob", 0},
        {"dyn-knob@2x.png", "dyn-knob", 1},
        {"dyn-icon-1.png", "dyn-icon-1", 0},
        {"dyn-icon-1@2x.png", "dyn-icon-1", 1},
        {"dyn-icon@2x-1.png", "dyn-icon-1", 1},
        {"glare.PNG", "", 0},
        {"Dyn_Warm.xml", "", 0},
        {"Inter-Bold.otf", "", 0},
        {"@2x.png", "", 1},
    };
    for (const auto& c : cases)
    {
        const auto image = GraphicsResource::imageFileFor (c.file);
        EXPECT_EQ (image.name, juce::String (c.name)) << c.file;
        if (image.name.isNotEmpty())
        {
            EXPECT_EQ (image.scaleIndex, c.scale) << c.file;
        }
    }
}

TEST (GraphicsResource, IndexesTheEmbeddedArtWithTheManifestsGrids)
{
    auto* store = GraphicsResource::getInstance();
    EXPECT_EQ (store, GraphicsResource::getInstance());

    for (auto* name : {"grid", "odd", "icon-1", "badge-1", "photo", "broken", "knob"})
        EXPECT_TRUE (store->hasImage (name)) << name;
    for (auto* name : {"Shout", "Shout.PNG", "ghost", "icon", "art-manifest"})
        EXPECT_FALSE (store->hasImage (name)) << name;

    const struct
    {
        const char* name;
        int columns, rows;
        juce::Point<int> imageSize, spriteSize;
    } cases[] = {
        {"grid", 2, 3, {20, 30}, {10, 10}},
        {"odd", 2, 3, {25, 31}, {12, 10}}, // remainders belong to no frame
        {"knob", 2, 128, {2, 128}, {1, 1}},
        {"icon-1", 1, 2, {8, 8}, {8, 4}},
        {"photo", 0, 0, {12, 7}, {0, 0}}, // no manifest row: drawn whole only
        {"broken", 1, 2, {0, 0}, {0, 0}}, // three bytes, no header
        {"ghost", 0, 0, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (store->getGrid (c.name).columns, c.columns) << c.name;
        EXPECT_EQ (store->getGrid (c.name).rows, c.rows) << c.name;
        EXPECT_EQ (store->getImageSize (c.name), c.imageSize) << c.name;
        EXPECT_EQ (store->getSpriteSize (c.name), c.spriteSize) << c.name;
    }

    // Both forms of a "-1" name's twin give the 2x image.
    EXPECT_EQ (store->getImage (1, "icon-1").image.getWidth(), 16);
    EXPECT_EQ (store->getImage (1, "badge-1").image.getWidth(), 12);
    EXPECT_EQ (store->getSpriteSheet (1, "odd").frameWidth, 25);
    EXPECT_EQ (store->getSpriteSheet (1, "odd").frameHeight, 20);
}

TEST (GraphicsResource, FramesAreCellsOfTheSheetAndOutOfGridCellsAreMagenta)
{
    auto* store = GraphicsResource::getInstance();
    for (int scale : {0, 1})
    {
        const auto& sheet = store->getSpriteSheet (scale, "odd");
        ASSERT_EQ (sheet.frames.size(), 6u);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
            {
                const auto& frame = sheet.getFrame (column, row);
                EXPECT_EQ (frame.getWidth(), sheet.frameWidth);
                EXPECT_EQ (frame.getPixelAt (0, 0), fixtureCellColour (column, row, scale));
                EXPECT_EQ (frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() - 1),
                           fixtureCellColour (column, row, scale));
            }

        const auto& placeholder = sheet.getFrame (-1, 0);
        EXPECT_EQ (placeholder.getPixelAt (3, 3), juce::Colour (0xffff00ff));
        EXPECT_EQ (placeholder.getBounds(), juce::Rectangle<int> (sheet.frameWidth, sheet.frameHeight));
        for (auto cell : {std::pair{2, 0}, std::pair{0, 3}, std::pair{-1, -1}})
            EXPECT_TRUE (&sheet.getFrame (cell.first, cell.second) == &placeholder);
    }
    // The sheet is cut once and kept.
    EXPECT_EQ (&store->getSpriteSheet (0, "odd"), &store->getSpriteSheet (0, "odd"));
}

TEST (GraphicsResource, ImagesWithoutGridOrPixelsNeverDivideByZero)
{
    auto* store = GraphicsResource::getInstance();
    for (auto* name : {"photo", "broken", "ghost"})
        for (int scale : {0, 1})
        {
            const auto& sheet = store->getSpriteSheet (scale, name);
            EXPECT_EQ (sheet.frames.size(), juce::String (name) == "broken" ? 2u : 0u) << name;
            EXPECT_EQ (sheet.frameWidth, 0) << name;
            EXPECT_TRUE (sheet.getFrame (0, 0).isNull()) << name;
        }
    EXPECT_EQ (store->getImage (0, "photo").image.getWidth(), 12) << "drawn whole";
    EXPECT_TRUE (store->getImage (0, "broken").image.isNull());
}

TEST (GraphicsResource, SizesComeFromThePngHeaderWithoutDecoding)
{
    // A header alone: 8-byte signature, chunk length and type, width, height.
    const juce::uint8 header[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0x01, 0x2c, 0, 0, 0, 40};
    EXPECT_EQ (GraphicsResource::readPngHeaderSize (header, sizeof (header)), juce::Point<int> (300, 40));
    EXPECT_EQ (GraphicsResource::readPngHeaderSize (header, 23), juce::Point<int>());

    MemoryStore files;
    files.add ("header-only.png", {header, sizeof (header)});
    files.add ("art-manifest.json", manifestWith ("header-only", 3, 2));
    auto store = files.build();
    EXPECT_EQ (store->getImageSize ("header-only"), juce::Point<int> (300, 40));
    EXPECT_EQ (store->getSpriteSize ("header-only"), juce::Point<int> (100, 20));
    EXPECT_TRUE (store->getImage (0, "header-only").image.isNull()) << "the pixels were never there";
    EXPECT_EQ (store->getImageSize ("header-only"), juce::Point<int> (300, 40)) << "a failed decode keeps the size";
}

TEST (GraphicsResource, FramesShareTheSheetsPixels)
{
    juce::Image sheet (juce::Image::ARGB, 8, 4, true);
    MemoryStore files;
    files.add ("strip.png", pngOf (sheet));
    files.add ("art-manifest.json", manifestWith ("strip", 2, 1));
    auto store = files.build();

    auto& cut = store->getSpriteSheet (0, "strip");
    cut.image.setPixelAt (5, 1, juce::Colours::red);
    EXPECT_EQ (cut.getFrame (1, 0).getPixelAt (1, 1), juce::Colours::red) << "a frame is a view, not a copy";
    EXPECT_TRUE (store->getImage (0, "strip").image == cut.image);
}

TEST (GraphicsResource, ScaleIndexIsTwoXOnlyAboveOnePhysicalPixelPerPoint)
{
    const std::pair<float, int> cases[] = {{0.5f, 0}, {1.0f, 0}, {1.01f, 1}, {2.0f, 1}};
    for (const auto& [factor, index] : cases)
    {
        EXPECT_EQ (GraphicsResource::scaleIndexFor (factor), index) << factor;

        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (factor));
        EXPECT_EQ (GraphicsResource::getScaleIndex (g), index) << factor;
    }
}

TEST (GraphicsResource, FontsComeFromTheEmbeddedTypefacesOrFallBack)
{
    auto* store = GraphicsResource::getInstance();
    EXPECT_EQ (store->getFont (7).getHeight(), 14.0f) << "an unknown index falls back";
    if (store->getTypeface (GraphicsResource::bold) == nullptr)
        GTEST_SKIP() << "the interface fonts are not installed on this machine";

    const char* styles[] = {"Bold", "Semi Bold", "Medium", "Medium Italic", "Regular"};
    for (int i = 0; i < GraphicsResource::numTypefaces; ++i)
    {
        const auto font = store->getFont (i);
        EXPECT_EQ (font.getTypefaceName(), "Inter") << i;
        EXPECT_EQ (font.getTypefaceStyle(), styles[i]) << i;
        EXPECT_EQ (font.getHeight(), 14.0f);
    }
}
