#include "UiTestSupport.h"
#include "ui/FallbackTypeface.h"

namespace
{
/** Inter as JUCE loads it from the embedded file, without the fallback. */
juce::Typeface::Ptr bareTypeface (int index)
{
    const auto resources = GraphicsResource::Resources::embedded();
    for (const auto& file : resources.files)
        if (file.fileName == GraphicsResource::typefaceFileName (index))
        {
            int size = 0;
            const auto* data = resources.lookup (file.identifier.toRawUTF8(), size);
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }
    return nullptr;
}

bool fallbackEmbedded()
{
    for (const auto& file : GraphicsResource::Resources::embedded().files)
        if (file.fileName == GraphicsResource::fallbackFontFileName (GraphicsResource::regular))
            return true;
    return false;
}

juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path path;
    if (glyphs.size() == 1)
        typeface.getOutlineForGlyph (glyphs[0], path);
    return path;
}

/** The character drawn white on black by a graphics context, as the editors draw text. */
juce::Image drawn (const juce::Font& font, juce::juce_wchar character, float scale)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt (40 * scale), juce::roundToInt (30 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (juce::String::charToString (character), 8, 22);
    return image;
}

bool sameDrawing (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

constexpr juce::juce_wchar cleanedSigns[] = {0xfffd, 0x2215, 0xff0f};
constexpr juce::juce_wchar inNoFont = 0x10fffd; // private use: neither font draws it
} // namespace

TEST (FallbackTypeface, SignsInterLacksAreDrawnAsThemselves)
{
    auto* store = GraphicsResource::getInstance();
    if (store->getTypeface (GraphicsResource::regular) == nullptr || !fallbackEmbedded())
        GTEST_SKIP() << "the interface or fallback fonts are not installed on this machine";

    for (int index = 0; index < GraphicsResource::numTypefaces; ++index)
    {
        auto typeface = store->getTypeface (index);
        auto bare = bareTypeface (index);
        ASSERT_NE (bare, nullptr);
        const auto interBox = outlineOf (*bare, cleanedSigns[0]);
        ASSERT_TRUE (interBox == outlineOf (*bare, inNoFont)) << "Inter draws U+FFFD as its missing glyph";
        const auto noGlyph = outlineOf (*typeface, inNoFont);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (cleanedSigns[0]) + juce::String::charToString (cleanedSigns[1]) + juce::String::charToString (cleanedSigns[2]),
                                     glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 3) << index;
        for (int i = 0; i < 3; ++i)
        {
            const auto outline = outlineOf (*typeface, cleanedSigns[i]);
            SCOPED_TRACE (juce::String::toHexString ((int) cleanedSigns[i]).toStdString() + " in typeface " + std::to_string (index));
            EXPECT_FALSE (outline.isEmpty());
            EXPECT_FALSE (outline == interBox);
            EXPECT_FALSE (outline == noGlyph);
            EXPECT_GT (offsets[i + 1], offsets[i]);
            for (int j = 0; j < i; ++j)
            {
                EXPECT_NE (glyphs[i], glyphs[j]);
                EXPECT_FALSE (outline == outlineOf (*typeface, cleanedSigns[j]));
            }

            // Inside the line's height, so a label's bounds never clip it.
            const auto bounds = outline.getBounds();
            EXPECT_GE (bounds.getY(), -typeface->getAscent());
            EXPECT_LE (bounds.getBottom(), typeface->getDescent());
        }

        // And so on screen: drawn through the glyph cache at both scales, each differs from
        // the others and from the shape of a character neither font has.
        const auto font = store->getFont (index).withHeight (16.0f);
        for (const auto scale : {1.0f, 2.0f})
        {
            const auto missing = drawn (font, inNoFont, scale);
            for (int i = 0; i < 3; ++i)
            {
                const auto image = drawn (font, cleanedSigns[i], scale);
                EXPECT_FALSE (sameDrawing (image, missing)) << index << " " << i << " at " << scale;
                for (int j = 0; j < i; ++j)
                    EXPECT_FALSE (sameDrawing (image, drawn (font, cleanedSigns[j], scale))) << index << " " << i << " " << j;
            }
        }
    }
}

TEST (FallbackTypeface, InterTextKeepsItsGlyphsAndWidths)
{
    auto* store = GraphicsResource::getInstance();
    if (store->getTypeface (GraphicsResource::regular) == nullptr || !fallbackEmbedded())
        GTEST_SKIP() << "the interface or fallback fonts are not installed on this machine";

    juce::String everyAscii;
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        everyAscii += juce::String::charToString (c);
    const juce::String texts[] = {everyAscii,
                                  "AVATAR Type To Wavy",
                                  "Default *",
                                  "Tab\tand\nnew line",
                                  juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x93 Stra\xc3\x9f"
                                                          "e")};

    for (int index = 0; index < GraphicsResource::numTypefaces; ++index)
    {
        auto typeface = store->getTypeface (index);
        auto bare = bareTypeface (index);
        for (const auto& text : texts)
        {
            SCOPED_TRACE (text.toStdString() + " in typeface " + std::to_string (index));
            juce::Array<int> glyphs, bareGlyphs;
            juce::Array<float> offsets, bareOffsets;
            typeface->getGlyphPositions (text, glyphs, offsets);
            bare->getGlyphPositions (text, bareGlyphs, bareOffsets);
            EXPECT_EQ (glyphs, bareGlyphs);
            EXPECT_EQ (offsets, bareOffsets);
            EXPECT_EQ (typeface->getStringWidth (text), bare->getStringWidth (text));
        }

        // Around a fallback sign the runs of Inter keep their own advances.
        const auto mixed = "AV" + juce::String::charToString (cleanedSigns[1]) + "To";
        juce::Array<int> glyphs, pairGlyphs;
        juce::Array<float> offsets, pairOffsets;
        typeface->getGlyphPositions (mixed, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 5);
        EXPECT_FLOAT_EQ (offsets[2], bare->getStringWidth ("AV"));
        EXPECT_FLOAT_EQ (offsets[5] - offsets[3], bare->getStringWidth ("To"));
        EXPECT_FLOAT_EQ (typeface->getStringWidth (mixed), offsets[5]);
        EXPECT_EQ (typeface->getAscent(), bare->getAscent());
        EXPECT_EQ (typeface->getDescent(), bare->getDescent());
        EXPECT_EQ (typeface->getHeightToPointsFactor(), bare->getHeightToPointsFactor());
    }
}
