#include "ArtTestSupport.h"
#include "tools/art/FramePainter.h"
#include "ui/FramePack.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace kelotest::art
{
namespace
{
juce::Image loadPng (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
}

juce::Image frameOf (const juce::Image& sheet, const kelo::art::ImageSpec& spec, int column, int row, int scale = 1)
{
    return sheet.getClippedImage ({column * spec.width * scale, row * spec.height * scale, spec.width * scale, spec.height * scale});
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Centre of the opaque pixels of a frame, weighted by alpha.
juce::Point<float> inkCentre (const juce::Image& frame)
{
    double sx = 0, sy = 0, sa = 0;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const double a = frame.getPixelAt (x, y).getFloatAlpha();
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
            sa += a;
        }
    return sa > 0 ? juce::Point<float> ((float) (sx / sa), (float) (sy / sa)) : juce::Point<float>();
}
} // namespace

// The 1x file holds the whole grid of 1x frames, and the 2x file exactly twice
// as many pixels each way, for every image of every deliverable.
TEST (ArtFiles, EverySheetHasItsGridSizeAndItsTwinExactlyTwiceThat)
{
    for (auto& d : deliverables())
    {
        SCOPED_TRACE (d.folder);
        for (auto& image : loadManifest (d).images)
        {
            const auto one = pngSize (artFolder (d).getChildFile (image.name + ".png"));
            const auto two = pngSize (artFolder (d).getChildFile (image.name + "@2x.png"));
            EXPECT_EQ (one, juce::Point<int> (image.sheetWidth(), image.sheetHeight())) << image.name;
            EXPECT_EQ (two, one * 2) << image.name;
        }
        EXPECT_TRUE (artFolder (d).getChildFile ("art-manifest.json").existsAsFile());
    }
}

// A sheet of several frames is also packed frame by frame (what the deliverables
// embed): the index gives the sheet's size and grid, and, in Kelo Pro's art (every
// kind of sheet there is), every frame decodes alone to exactly the pixels of its
// cell of the sheet, at 1x and 2x.
TEST (ArtFiles, EveryPackedFrameDecodesAloneToItsCellOfTheSheet)
{
    for (auto& d : deliverables())
    {
        SCOPED_TRACE (d.folder);
        const bool comparePixels = juce::String (d.folder) == "pro";
        for (auto& image : loadManifest (d).images)
            for (const juce::String twin : {"", "@2x"})
            {
                const auto pack = artFolder (d).getChildFile (image.name + twin + FramePack::fileExtension);
                if (image.columns * image.rows < 2)
                {
                    EXPECT_FALSE (pack.exists()) << image.name;
                    continue;
                }
                juce::MemoryBlock bytes;
                ASSERT_TRUE (pack.loadFileAsData (bytes)) << pack.getFullPathName();
                const auto layout = FramePack::readLayout (bytes.getData(), bytes.getSize());
                ASSERT_TRUE (layout.has_value()) << image.name;
                const int scale = twin.isEmpty() ? 1 : 2;
                EXPECT_EQ (juce::Point<int> (layout->sheetWidth, layout->sheetHeight),
                           juce::Point<int> (image.sheetWidth(), image.sheetHeight()) * scale);
                ASSERT_EQ (layout->columns, image.columns);
                ASSERT_EQ (layout->rows, image.rows);
                if (!comparePixels)
                    continue;

                const auto sheet = loadPng (artFolder (d).getChildFile (image.name + twin + ".png"));
                const juce::Image::BitmapData sheetPixels (sheet, juce::Image::BitmapData::readOnly);
                for (int i = 0; i < layout->numFrames(); ++i)
                {
                    const auto frameBytes = FramePack::frameBytes (bytes.getData(), bytes.getSize(), i);
                    const auto frame = juce::ImageFileFormat::loadFrom (frameBytes.data, frameBytes.size);
                    ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (image.width * scale, image.height * scale));
                    ASSERT_EQ (frame.getFormat(), sheet.getFormat());
                    const juce::Image::BitmapData framePixels (frame, juce::Image::BitmapData::readOnly);
                    const auto x = (i % image.columns) * frame.getWidth(), y = (i / image.columns) * frame.getHeight();
                    for (int row = 0; row < frame.getHeight(); ++row)
                        ASSERT_EQ (std::memcmp (framePixels.getLinePointer (row), sheetPixels.getPixelPointer (x, y + row),
                                                (size_t) (frame.getWidth() * framePixels.pixelStride)),
                                   0)
                            << image.name << twin << " frame " << i << " row " << row;
                }
            }
    }
}

// A knob's 128 positions all look different, and none looks like the greyed or
// inactive look at the same position; the same for a meter's 128 fills.
TEST (ArtFiles, PositionFramesDifferFromEachOtherAndFromTheGreyedLook)
{
    const auto& pro = deliverables()[0];
    const auto manifest = loadManifest (pro);
    struct Case
    {
        const char* name;
        int greyedLook; // -1: the sheet has one look
    };
    for (auto c : {Case{"dyn-knob", 1}, Case{"trim", 3}, Case{"footer-meter", -1}, Case{"eq-slider", 1}})
    {
        SCOPED_TRACE (c.name);
        const auto* spec = manifest.find (c.name);
        ASSERT_NE (spec, nullptr);
        const auto sheet = loadPng (artFolder (pro).getChildFile (juce::String (c.name) + ".png"));
        ASSERT_TRUE (sheet.isValid());
        juce::Image previous;
        for (int k = 0; k < 128; ++k)
        {
            const auto frame = frameOf (sheet, *spec, 0, k);
            EXPECT_TRUE (k == 0 || !samePixels (frame, previous)) << "positions " << k - 1 << " and " << k;
            EXPECT_TRUE (c.greyedLook < 0 || !samePixels (frame, frameOf (sheet, *spec, c.greyedLook, k))) << "position " << k;
            previous = frame.createCopy();
        }
    }
}

// A greyed knob gives out well under the light of the lit one, wherever it points: the
// ring dims with the pointer and value arc (bypassed, a lit ring stood out beside the
// greyed controls). Light is what a pixel has over the dark body and panel (a fifth of
// full brightness), times its alpha, summed over the frame.
TEST (ArtFiles, GreyedKnobsAreDimmerThanLitOnes)
{
    auto light = [] (const juce::Image& frame)
    {
        double sum = 0.0;
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
            {
                const auto c = frame.getPixelAt (x, y);
                sum += (double) juce::jmax (0.0f, c.getBrightness() - 0.2f) * c.getFloatAlpha();
            }
        return sum;
    };
    int checked = 0;
    for (auto& d : deliverables())
        for (auto& spec : loadManifest (d).images)
        {
            const int looks = juce::jmin (spec.columns, spec.rows);
            if (spec.kind != "knob" || looks < 2)
                continue;
            SCOPED_TRACE (juce::String (d.folder) + " " + spec.name);
            const auto sheet = loadPng (artFolder (d).getChildFile (spec.name + ".png"));
            ASSERT_TRUE (sheet.isValid());
            const int greyedLook = looks == 4 ? 3 : 1;
            for (int k : {0, 64, 127})
                EXPECT_LT (light (frameOf (sheet, spec, greyedLook, k)), 0.6 * light (frameOf (sheet, spec, 0, k))) << "position " << k;
            ++checked;
        }
    EXPECT_GE (checked, 10);
}

// Every state row of a button sheet looks different from every other: normal,
// under the mouse, pressed, disabled, and on and off.
TEST (ArtFiles, ButtonRowsAreAllDistinct)
{
    for (auto& d : deliverables())
        for (auto& spec : loadManifest (d).images)
        {
            if (spec.kind != "button" || spec.rows < 2)
                continue;
            SCOPED_TRACE (juce::String (d.folder) + " " + spec.name);
            const auto sheet = loadPng (artFolder (d).getChildFile (spec.name + ".png"));
            ASSERT_TRUE (sheet.isValid());
            for (int a = 0; a < spec.rows; ++a)
                for (int b = a + 1; b < spec.rows; ++b)
                    EXPECT_FALSE (samePixels (frameOf (sheet, spec, 0, a), frameOf (sheet, spec, 0, b))) << "rows " << a << " and " << b;
        }
}

// A slider's drawn thumb sits where its track puts the thumb for that frame's
// value, at both scales; the low-pass sheet runs the other way.
TEST (ArtFiles, SliderThumbsFollowTheirTrack)
{
    for (auto& d : deliverables())
    {
        const auto manifest = loadManifest (d);
        for (auto& spec : manifest.images)
        {
            if (spec.kind != "slider" || !spec.track.isValid() || spec.name == "eq-slider" || spec.name == "air-slider")
                continue;
            SCOPED_TRACE (juce::String (d.folder) + " " + spec.name);
            for (int scale : {1, 2})
            {
                const auto sheet = loadPng (artFolder (d).getChildFile (spec.name + (scale == 2 ? "@2x.png" : ".png")));
                ASSERT_TRUE (sheet.isValid());
                for (int k : {20, 64, 110})
                {
                    const bool vertical = spec.columns < spec.rows;
                    const auto step = kelo::art::FramePainter::stepOf (spec, vertical ? 0 : k, vertical ? k : 0);
                    const float value = spec.track.inverted ? 1.0f - step.position : step.position;
                    const auto start = spec.track.start.toFloat();
                    const auto expected = start.getCentre() + (spec.track.end.toFloat() - start.getPosition()) * value;
                    const auto centre = inkCentre (frameOf (sheet, spec, vertical ? 0 : k, vertical ? k : 0, scale)) / (float) scale;
                    const float drawn = spec.width > spec.height ? centre.x : centre.y;
                    const float wanted = spec.width > spec.height ? expected.x : expected.y;
                    EXPECT_NEAR (drawn, wanted, 1.5f) << "frame " << k << " at " << scale << "x";
                }
            }
        }
    }
}

// Knobs whose frames the layout lets overlap (Kelo SFX's two big ones) leave a gap
// between their rings: the painted pixels of any two placed knobs keep apart.
TEST (ArtFiles, PlacedKnobRingsKeepApart)
{
    for (auto& d : deliverables())
    {
        SCOPED_TRACE (d.folder);
        struct Ink
        {
            juce::String name;
            juce::Rectangle<int> bounds;
        };
        juce::Array<Ink> inks;
        for (auto& image : loadManifest (d).images)
        {
            if (image.kind != "knob" || image.placements.isEmpty())
                continue;
            const auto frame = frameOf (loadPng (artFolder (d).getChildFile (image.name + ".png")), image, 0, 0);
            juce::Rectangle<int> painted;
            for (int y = 0; y < frame.getHeight(); ++y)
                for (int x = 0; x < frame.getWidth(); ++x)
                    if (frame.getPixelAt (x, y).getAlpha() > 8)
                        painted = painted.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : painted.getUnion ({x, y, 1, 1});
            for (auto at : image.placements)
                inks.add ({image.name, painted + at});
        }
        for (int i = 0; i < inks.size(); ++i)
            for (int j = i + 1; j < inks.size(); ++j)
                EXPECT_FALSE (inks[i].bounds.expanded (2).intersects (inks[j].bounds))
                    << inks[i].name << " " << inks[i].bounds.toString() << " and " << inks[j].name << " "
                    << inks[j].bounds.toString();
    }
}
} // namespace kelotest::art
