/*
 * Tests the store that finds images, sprite sheets and fonts among named files and takes the
 * sheets' grids from a manifest. Tests of the embedded fixtures use the shared instance from
 * getInstance, while MemoryStore collects byte blocks and builds a separate store over them for
 * damaged or made-up files. Sizes have to come from a PNG header or a pack's index, and pixels are
 * decoded when a frame or an image is asked for. The last two tests compare a frame pack with a
 * PNG of the same sheet and then damage packs byte by byte.
 */
#include "UiTestSupport.h"
#include "ui/FramePack.h"

using kelotest::fixtureCellColour;

namespace
{
/** A store over files made in memory, for cases the embedded set cannot show. */
struct MemoryStore
{
    // Keyed by identifier, which is the file name with "_id" added, so a store that looked up data
    // by file name would find nothing.
    std::map<juce::String, juce::MemoryBlock> bytes;
    GraphicsResource::Resources resources;

    void add (const juce::String& fileName, juce::MemoryBlock block)
    {
        resources.files.push_back ({fileName + "_id", fileName});
        // Adding a name twice would replace the bytes here but leave two entries in
        // resources.files.
        bytes[fileName + "_id"] = std::move (block);
    }

    std::unique_ptr<GraphicsResource> build()
    {
        // The lookup captures this and returns pointers into the blocks held in bytes. The
        // MemoryStore must therefore outlive the store it builds and stay where it is; the tests
        // declare it first, so it is destroyed last.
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

// The name goes into the JSON without escaping, so it must not contain quotes or backslashes.
juce::MemoryBlock manifestWith (const juce::String& name, int columns, int rows)
{
    const auto text = "{\"deliverable\": \"x\", \"images\": [{\"name\": \"" + name + "\", \"columns\": " + juce::String (columns) + ", \"rows\": " + juce::String (rows) + "}]}";
    // The byte count leaves out the terminating null, so the block holds just the JSON.
    // MemoryBlock copies the bytes, which lets the local string go.
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}
} // namespace

TEST (GraphicsResource, PairsFileNamesWithImageNamesAndScales)
{
    // An empty name means the file is not taken as an image. "@2x" may stand before or after a
    // trailing "-1" and both give "dyn-icon-1", the extension must be lower case, and "@2x.png"
    // has no name left once its suffix is removed.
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
        // The scale is compared only for real images, so the scale column of the nameless rows has
        // no effect.
        if (image.name.isNotEmpty())
        {
            EXPECT_EQ (image.scaleIndex, c.scale) << c.file;
        }
    }
}

TEST (GraphicsResource, IndexesTheEmbeddedArtWithTheManifestsGrids)
{
    auto* store = GraphicsResource::getInstance();
    // One instance serves every caller, so images decoded by one test may still be there in the
    // next.
    EXPECT_EQ (store, GraphicsResource::getInstance());

    // "broken" is listed although it cannot be decoded: hasImage tells that a file is known, not
    // that it has pixels.
    for (auto* name : {"grid", "odd", "icon-1", "badge-1", "photo", "broken", "knob"})
        EXPECT_TRUE (store->hasImage (name)) << name;
    // "icon" must be unknown although "icon-1" exists, since the number is part of the name.
    for (auto* name : {"Shout", "Shout.PNG", "ghost", "icon", "art-manifest"})
        EXPECT_FALSE (store->hasImage (name)) << name;

    // Sprite sizes are whole-number divisions: "odd" is 25 by 31 with 2 columns and 3 rows, so 25
    // / 2 = 12 and 31 / 3 = 10. "broken" keeps the grid from its manifest row even though its size
    // is zero.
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
    EXPECT_EQ (store->getImage (1, "icon-1").getWidth(), 16);
    EXPECT_EQ (store->getImage (1, "badge-1").getWidth(), 12);
    // The frame size comes from the 2x sheet's own pixels. Doubling the 1x frame width of 12 would
    // give 24, not 25.
    EXPECT_EQ (store->getSpriteSheet (1, "odd").frameWidth, 25);
    EXPECT_EQ (store->getSpriteSheet (1, "odd").frameHeight, 20);
}

TEST (GraphicsResource, FramesAreCellsOfTheSheetAndOutOfGridCellsAreMagenta)
{
    auto* store = GraphicsResource::getInstance();
    for (int scale : {0, 1})
    {
        const auto& sheet = store->getSpriteSheet (scale, "odd");
        ASSERT_EQ (sheet.getNumFrames(), 6);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
            {
                const auto frame = sheet.getFrame (column, row);
                EXPECT_EQ (frame.getWidth(), sheet.frameWidth);
                EXPECT_EQ (frame.getPixelAt (0, 0), fixtureCellColour (column, row, scale));
                // The middle of the bottom row is tested beside the top-left corner, so a frame
                // cut at the wrong height or offset can show up as another cell's colour.
                EXPECT_EQ (frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() - 1),
                           fixtureCellColour (column, row, scale));
            }

        // A cell outside the grid gives a magenta image of the normal frame size, so a wrong index
        // is plain to see and the layout keeps its size.
        const auto placeholder = sheet.getFrame (-1, 0);
        EXPECT_EQ (placeholder.getPixelAt (3, 3), juce::Colour (0xffff00ff));
        EXPECT_EQ (placeholder.getBounds(), juce::Rectangle<int> (sheet.frameWidth, sheet.frameHeight));
        // Columns run from 0 to 1 and rows from 0 to 2, so these cells lie just past each edge.
        // Comparing the pixel data objects shows that one placeholder is shared, not made anew on
        // each call.
        for (auto cell : {std::pair{2, 0}, std::pair{0, 3}, std::pair{-1, -1}})
            EXPECT_TRUE (sheet.getFrame (cell.first, cell.second).getPixelData() == placeholder.getPixelData());
    }
    // The sheet is made once and kept.
    EXPECT_EQ (&store->getSpriteSheet (0, "odd"), &store->getSpriteSheet (0, "odd"));
}

TEST (GraphicsResource, ImagesWithoutGridOrPixelsNeverDivideByZero)
{
    auto* store = GraphicsResource::getInstance();
    for (auto* name : {"photo", "broken", "ghost"})
        for (int scale : {0, 1})
        {
            const auto& sheet = store->getSpriteSheet (scale, name);
            // The frame count comes from the manifest alone, so "broken" reports its 1 by 2 grid
            // while the images without a row report none.
            EXPECT_EQ (sheet.getNumFrames(), juce::String (name) == "broken" ? 2 : 0) << name;
            EXPECT_EQ (sheet.frameWidth, 0) << name;
            // With a frame size of zero the result is a null image rather than the magenta
            // placeholder, so callers have to cope with null.
            EXPECT_TRUE (sheet.getFrame (0, 0).isNull()) << name;
        }
    EXPECT_EQ (store->getImage (0, "photo").getWidth(), 12) << "drawn whole";
    EXPECT_TRUE (store->getImage (0, "broken").isNull());
}

TEST (GraphicsResource, SizesComeFromThePngHeaderWithoutDecoding)
{
    // A header alone: 8-byte signature, chunk length and type, width, height.
    const juce::uint8 header[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0x01, 0x2c, 0, 0, 0, 40};
    // Width and height are big-endian: 0x01 0x2c is 256 + 44 = 300. Both fields end at byte 24, so
    // with 23 bytes the height is incomplete and the size must be empty.
    EXPECT_EQ (GraphicsResource::readPngHeaderSize (header, sizeof (header)), juce::Point<int> (300, 40));
    EXPECT_EQ (GraphicsResource::readPngHeaderSize (header, 23), juce::Point<int>());

    MemoryStore files;
    files.add ("header-only.png", {header, sizeof (header)});
    files.add ("art-manifest.json", manifestWith ("header-only", 3, 2));
    auto store = files.build();
    EXPECT_EQ (store->getImageSize ("header-only"), juce::Point<int> (300, 40));
    // Worked out from the header and the manifest alone: 300 / 3 columns and 40 / 2 rows.
    EXPECT_EQ (store->getSpriteSize ("header-only"), juce::Point<int> (100, 20));
    // This request forces a decode that must fail. The size is asked for again afterwards because
    // the failure must not overwrite it with zero.
    EXPECT_TRUE (store->getImage (0, "header-only").isNull()) << "the pixels were never there";
    EXPECT_EQ (store->getImageSize ("header-only"), juce::Point<int> (300, 40)) << "a failed decode keeps the size";
}

TEST (GraphicsResource, FramesOfAPngSheetShareTheSheetsPixels)
{
    juce::Image sheet (juce::Image::ARGB, 8, 4, true);
    MemoryStore files;
    files.add ("strip.png", pngOf (sheet));
    files.add ("art-manifest.json", manifestWith ("strip", 2, 1));
    auto store = files.build();

    auto whole = store->getImage (0, "strip");
    // juce::Image is a handle on shared pixels, so this writes into the store's own sheet. Frames
    // are 4 wide, so x = 5 on the sheet is x = 1 in the frame of column 1.
    whole.setPixelAt (5, 1, juce::Colours::red);
    EXPECT_EQ (store->getSpriteSheet (0, "strip").getFrame (1, 0).getPixelAt (1, 1), juce::Colours::red)
        << "a frame is a view, not a copy";
    // Image equality compares the shared pixel object and not the colours, so this shows the sheet
    // was not decoded a second time.
    EXPECT_TRUE (store->getImage (0, "strip") == whole);
}

TEST (GraphicsResource, ScaleIndexIsTwoXOnlyAboveOnePhysicalPixelPerPoint)
{
    // The limit is exactly 1: a factor of 1.0 still takes the 1x art, and 1.01 already takes the
    // 2x art.
    const std::pair<float, int> cases[] = {{0.5f, 0}, {1.0f, 0}, {1.01f, 1}, {2.0f, 1}};
    for (const auto& [factor, index] : cases)
    {
        EXPECT_EQ (GraphicsResource::scaleIndexFor (factor), index) << factor;

        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (factor));
        // The same rule must hold when the factor is read back from the transform of a graphics
        // context.
        EXPECT_EQ (GraphicsResource::getScaleIndex (g), index) << factor;
    }
}

TEST (GraphicsResource, FontsComeFromTheEmbeddedTypefacesOrFallBack)
{
    auto* store = GraphicsResource::getInstance();
    // Stands before the skip because the fallback has to work on a machine without the interface
    // fonts too.
    EXPECT_EQ (store->getFont (7).getHeight(), 14.0f) << "an unknown index falls back";
    if (store->getTypeface (GraphicsResource::bold) == nullptr)
        GTEST_SKIP() << "the interface fonts are not installed on this machine";

    // The order must follow the typeface indices, since the loop uses i both for the store and for
    // this array.
    const char* styles[] = {"Bold", "Semi Bold", "Medium", "Medium Italic", "Regular"};
    for (int i = 0; i < GraphicsResource::numTypefaces; ++i)
    {
        const auto font = store->getFont (i);
        EXPECT_EQ (font.getTypefaceName(), "Inter") << i;
        EXPECT_EQ (font.getTypefaceStyle(), styles[i]) << i;
        EXPECT_EQ (font.getHeight(), 14.0f);
    }
}

namespace
{
/** A sheet whose every pixel differs from its neighbours, half of them translucent,
    so that any shift, cut or colour rounding between two decodings shows. */
juce::Image noisySheet (int width, int height)
{
    juce::Image sheet (juce::Image::ARGB, width, height, true);
    // The fixed seed gives the same sheet on every run, so a failure can be repeated. Even columns
    // are opaque and odd ones get a random alpha from 0 to 255.
    juce::Random random (7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sheet.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) (x % 2 == 0 ? 255 : random.nextInt (256))));
    return sheet;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Null images count as different even from each other, so two frames that both failed to
    // decode cannot pass as equal.
    if (a.getBounds() != b.getBounds() || a.isNull() || b.isNull())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}
} // namespace

// The same sheet as a PNG and as a frame pack (with a remainder at the right and the
// bottom): the same sizes, grids and frames to the pixel, and a pack decodes only
// the frames drawn.
TEST (GraphicsResource, AFramePackGivesTheSheetsFramesOneAtATime)
{
    MemoryStore files;
    const auto manifest = juce::String ("{\"images\": [{\"name\": \"plain\", \"columns\": 3, \"rows\": 2},"
                                        " {\"name\": \"packed\", \"columns\": 3, \"rows\": 2}]}");
    files.add ("art-manifest.json", {manifest.toRawUTF8(), manifest.getNumBytesAsUTF8()});
    // Here scale is the multiplier 1 or 2; the loop further down uses the store's indices 0 and 1
    // for the same two sheets.
    for (int scale : {1, 2})
    {
        // At 1x, 31 by 21 over 3 by 2 cells gives 10 by 10 frames with one pixel left over on each
        // axis. At 2x, 62 by 42 gives 20 by 21 frames with two columns left over and no rows.
        const auto sheet = noisySheet (31 * scale, 21 * scale);
        const juce::String twin = scale == 2 ? "@2x" : "";
        files.add ("plain" + twin + ".png", pngOf (sheet));
        files.add ("packed" + twin + ".frames", FramePack::pack (sheet, 3, 2));
    }
    auto store = files.build();

    EXPECT_EQ (store->getImageSize ("packed"), juce::Point<int> (31, 21));
    EXPECT_EQ (store->getSpriteSize ("packed"), juce::Point<int> (10, 10));
    // Must come before the first request for pixels, or the count would no longer show that the
    // sizes needed no decoding.
    EXPECT_EQ (store->getDecodedBytes(), 0u) << "sizes come from the index";

    for (int scale : {0, 1})
    {
        auto& plain = store->getSpriteSheet (scale, "plain");
        auto& packed = store->getSpriteSheet (scale, "packed");
        EXPECT_EQ (packed.frameWidth, plain.frameWidth);
        EXPECT_EQ (packed.frameHeight, plain.frameHeight);
        ASSERT_EQ (packed.getNumFrames(), 6);

        // Drops everything decoded so far, including what the previous scale left behind, so the
        // count below covers just the one frame asked for next.
        store->releaseUnheldImages();
        const auto one = packed.getFrame (2, 1);
        EXPECT_EQ (store->getDecodedBytes(), DecodedImageCache::bytesOf (one)) << "one frame, not the sheet";

        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_TRUE (samePixels (packed.getFrame (column, row), plain.getFrame (column, row)))
                    << scale << " " << column << " " << row;
        EXPECT_TRUE (packed.getFrame (3, 0).getPixelAt (0, 0) == juce::Colour (0xffff00ff));

        const auto wholePacked = store->getImage (scale, "packed");
        const auto wholePlain = store->getImage (scale, "plain");
        // The remainder belongs to no frame, so a pack put together leaves it empty.
        const auto cells = juce::Rectangle<int> (3 * packed.frameWidth, 2 * packed.frameHeight);
        // The whole image keeps the leftover edge, 31 by 21 at 1x, while the pixels compared next
        // are the 30 by 20 that the cells cover.
        EXPECT_EQ (wholePacked.getBounds(), wholePlain.getBounds());
        EXPECT_TRUE (samePixels (wholePacked.getClippedImage (cells), wholePlain.getClippedImage (cells)));
    }
}

// Damaged packs: no frames and no sizes, never a crash. A frame whose PNG is damaged
// is empty while the others still draw.
TEST (GraphicsResource, DamagedFramePacksDrawNothing)
{
    const auto good = FramePack::pack (noisySheet (20, 10), 2, 1);
    // Returns a changed copy, so good stays intact for the next case. The byte is written only if
    // offset lies inside the block, and keep = 0 means the length is left alone.
    const auto damaged = [&good] (size_t offset, juce::uint8 value, size_t keep = 0)
    {
        juce::MemoryBlock copy (good);
        if (offset < copy.getSize())
            copy[offset] = (char) value;
        if (keep > 0)
            copy.setSize (keep);
        return copy;
    };
    // The signature takes 8 bytes, the header 16 and the index 12, so the first frame starts at
    // byte 36. "index cut" keeps 34 bytes, two short of a full index.
    const auto firstFrame = (size_t) (8 + 16 + 12);
    // layout tells whether readLayout must accept the bytes. It does so for the case with damaged
    // pixels, because that byte lies inside the first frame's PNG and leaves the header and index
    // as they were.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool layout;
    } cases[] = {
        {"intact", good, true},
        {"signature", damaged (0, 'X'), false},
        {"header cut", damaged (999, 0, 20), false},
        {"index cut", damaged (999, 0, firstFrame - 2), false},
        {"grid too large", damaged (8 + 8, 0x7f), false},
        {"first offset", damaged (8 + 16 + 3, 0), false},
        {"offset past the end", damaged (8 + 16 + 8, 0xff), false},
        {"frames cut", damaged (999, 0, good.getSize() - 1), false},
        {"a frame's pixels", damaged (firstFrame + 40, 0x55), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (FramePack::readLayout (c.bytes.getData(), c.bytes.getSize()).has_value(), c.layout);

        MemoryStore files;
        files.add ("knob.frames", c.bytes);
        files.add ("art-manifest.json", manifestWith ("knob", 2, 1));
        auto store = files.build();
        auto& sheet = store->getSpriteSheet (0, "knob");
        EXPECT_EQ (store->getImageSize ("knob"), c.layout ? juce::Point<int> (20, 10) : juce::Point<int>());
        // Frame 0 is empty when the layout is refused or its own PNG is damaged. Frame 1 is empty
        // only in the first case, which shows that one bad frame does not spoil its neighbour.
        EXPECT_EQ (sheet.getFrame (0, 0).isNull(), !c.layout || juce::String (c.what) == "a frame's pixels");
        EXPECT_EQ (sheet.getFrame (1, 0).isNull(), !c.layout);
        // The result is not examined: the call is there to run the assembly of a whole image over
        // each damaged pack.
        store->getImage (0, "knob");
    }
    // A null pointer must be refused even when the stated size is not zero.
    EXPECT_FALSE (FramePack::readLayout (nullptr, 100).has_value());
}
