/*
 * Checks the typefaces GraphicsResource hands out, in which a second font supplies glyphs that
 * Inter lacks, against bare Inter typefaces built from the same embedded files. The helpers turn a
 * character into an outline or a rendered image and measure a glyph's lean, so the tests compare
 * shapes rather than trust glyph numbers. One test covers signs missing from Inter, one covers
 * text Inter can draw by itself, and one covers the size, slant and weight of the borrowed glyphs.
 * Each test skips itself when the regular typeface or the regular fallback file is absent.
 */
#include "UiTestSupport.h"
#include "ui/FallbackTypeface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
            // The lookup goes by the resource identifier, not the file name, and reports the
            // length of the data through size.
            const auto* data = resources.lookup (file.identifier.toRawUTF8(), size);
            // Building straight from the bytes goes round the store, so a character Inter lacks
            // stays Inter's missing glyph here instead of being borrowed.
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }
    return nullptr;
}

bool fallbackEmbedded()
{
    // The regular weight's file stands for the whole fallback set: the tests run or skip on this
    // one name.
    for (const auto& file : GraphicsResource::Resources::embedded().files)
        if (file.fileName == GraphicsResource::fallbackFontFileName (GraphicsResource::regular))
            return true;
    return false;
}

// Goes through getGlyphPositions, so the outline is of whichever glyph the typeface itself picks
// for the character. Coordinates are for a font of height 1 with y growing downwards from the
// baseline, so the parts above the baseline have negative y.
juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path path;
    // A character that maps to no glyph, or to several, leaves the path empty, which the first
    // test rejects through isEmpty.
    if (glyphs.size() == 1)
        typeface.getOutlineForGlyph (glyphs[0], path);
    return path;
}

/** The character drawn white on black by a graphics context, as the editors draw text. */
juce::Image drawn (const juce::Font& font, juce::juce_wchar character, float scale)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt (40 * scale), juce::roundToInt (30 * scale), true);
    juce::Graphics g (image);
    // The transform is set before the text is drawn, so at scale 2 a 16-point font is rasterised
    // at 32 pixels rather than enlarged from a 16-pixel image.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (juce::String::charToString (character), 8, 22);
    return image;
}

// Walks the bounds of a alone, so both images must have the same size. The callers keep to this by
// drawing both at the same scale.
bool sameDrawing (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** How far right the top part of a glyph of parts (':') sits of its bottom part, per unit
    of height between them: the slant its italic leans by. NaN for a glyph of one part. */
float slantOf (const juce::Path& glyph)
{
    // Each subpath becomes one bounding box. For curves x1, y1 is the first control point, so a
    // box follows those points rather than the exact curve; two parts of the same shape are off by
    // the same amount, and the distance between their centres is unaffected.
    std::vector<juce::Rectangle<float>> parts;
    juce::Path part;
    for (juce::Path::Iterator it (glyph); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
        {
            if (!part.isEmpty())
                parts.push_back (part.getBounds());
            part.clear();
            part.startNewSubPath (it.x1, it.y1);
        }
        else if (it.elementType != juce::Path::Iterator::closePath)
            part.lineTo (it.x1, it.y1);
    }
    // No further subpath start follows the last part, so it has to be stored here or ':' would
    // count as a single part.
    if (!part.isEmpty())
        parts.push_back (part.getBounds());
    // With one part there is no height to divide by. NaN also makes EXPECT_NEAR fail, so a glyph
    // that could not be measured does not pass as upright.
    if (parts.size() < 2)
        return std::numeric_limits<float>::quiet_NaN();
    // y grows downwards, so the smallest centre y belongs to the top part.
    const auto higher = [] (const auto& a, const auto& b)
    { return a.getCentreY() < b.getCentreY(); };
    const auto top = *std::min_element (parts.begin(), parts.end(), higher);
    const auto bottom = *std::max_element (parts.begin(), parts.end(), higher);
    // Top centre (3, -5) and bottom centre (2, -1) give (3 - 2) / (-1 + 5) = 0.25, a lean to the
    // right. An upright ':' gives 0.
    return (top.getCentreX() - bottom.getCentreX()) / (bottom.getCentreY() - top.getCentreY());
}

// The replacement character, the division slash and the fullwidth solidus. The last two resemble
// each other, which is why the first test compares the signs in pairs as well as with the missing
// glyph.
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
        // bareTypeface returns null when no embedded file matches the index, so this must stop the
        // test before the pointer is used below.
        ASSERT_NE (bare, nullptr);
        // Taking U+FFFD for Inter's missing glyph is an assumption, which the next line proves by
        // comparing it with a character that neither font draws.
        const auto interBox = outlineOf (*bare, cleanedSigns[0]);
        ASSERT_TRUE (interBox == outlineOf (*bare, inNoFont)) << "Inter draws U+FFFD as its missing glyph";
        // Taken from the store's typeface as well, since its shape for an unknown character need
        // not be the one bare Inter gives.
        const auto noGlyph = outlineOf (*typeface, inNoFont);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // All three signs go into one string, so a run of neighbouring borrowed glyphs is tested
        // and not just single ones.
        typeface->getGlyphPositions (juce::String::charToString (cleanedSigns[0]) + juce::String::charToString (cleanedSigns[1]) + juce::String::charToString (cleanedSigns[2]),
                                     glyphs, offsets);
        // Three glyphs come with four offsets, the last being the end of the text. The loop reads
        // offsets[i + 1], so a wrong count has to stop the test here.
        ASSERT_EQ (glyphs.size(), 3) << index;
        for (int i = 0; i < 3; ++i)
        {
            const auto outline = outlineOf (*typeface, cleanedSigns[i]);
            SCOPED_TRACE (juce::String::toHexString ((int) cleanedSigns[i]).toStdString() + " in typeface " + std::to_string (index));
            EXPECT_FALSE (outline.isEmpty());
            EXPECT_FALSE (outline == interBox);
            EXPECT_FALSE (outline == noGlyph);
            // Every sign must advance the pen, or the next one would be drawn on top of it.
            EXPECT_GT (offsets[i + 1], offsets[i]);
            // Compares with the earlier signs only, which covers each pair once: 1 with 0, then 2
            // with 0 and 1.
            for (int j = 0; j < i; ++j)
            {
                EXPECT_NE (glyphs[i], glyphs[j]);
                EXPECT_FALSE (outline == outlineOf (*typeface, cleanedSigns[j]));
            }

            // Inside the line's height, so a label's bounds never clip it.
            const auto bounds = outline.getBounds();
            // The ascent is a positive distance above the baseline while y is negative there,
            // hence the minus sign.
            EXPECT_GE (bounds.getY(), -typeface->getAscent());
            EXPECT_LE (bounds.getBottom(), typeface->getDescent());
        }

        // And so on screen: drawn through the glyph cache at both scales, each differs from
        // the others and from the shape of a character neither font has.
        const auto font = store->getFont (index).withHeight (16.0f);
        for (const auto scale : {1.0f, 2.0f})
        {
            // Drawn afresh for each scale, because sameDrawing needs images of equal size: 40 by
            // 30 pixels at scale 1 and 80 by 60 at scale 2.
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
    // Covers the 95 printable characters from the space to '~'; 0x7f is a control character and is
    // left out.
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        everyAscii += juce::String::charToString (c);
    // Beyond plain ASCII the texts hold letter pairs that are commonly kerned, control characters
    // and accented letters. The last literal is split before its final "e" because a hex escape
    // takes in every hex digit that follows, so \x9f and e would merge into one escape.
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
            // Compared exactly, not within a tolerance: text that Inter covers must come out with
            // the very same offsets, kerning included.
            EXPECT_EQ (offsets, bareOffsets);
            EXPECT_EQ (typeface->getStringWidth (text), bare->getStringWidth (text));
        }

        // Around a fallback sign the runs of Inter keep their own advances.
        const auto mixed = "AV" + juce::String::charToString (cleanedSigns[1]) + "To";
        juce::Array<int> glyphs, pairGlyphs;
        juce::Array<float> offsets, pairOffsets;
        typeface->getGlyphPositions (mixed, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 5);
        // The five glyphs have offsets 0 to 5. The sign starts at offsets[2], where "AV" ends, and
        // "To" runs from offsets[3] to offsets[5], so both runs can be measured without knowing
        // the sign's own width.
        EXPECT_FLOAT_EQ (offsets[2], bare->getStringWidth ("AV"));
        EXPECT_FLOAT_EQ (offsets[5] - offsets[3], bare->getStringWidth ("To"));
        EXPECT_FLOAT_EQ (typeface->getStringWidth (mixed), offsets[5]);
        // Line height and point size are worked out from these values, so the added font must not
        // alter them.
        EXPECT_EQ (typeface->getAscent(), bare->getAscent());
        EXPECT_EQ (typeface->getDescent(), bare->getDescent());
        EXPECT_EQ (typeface->getHeightToPointsFactor(), bare->getHeightToPointsFactor());
    }
}

// The fallback's glyphs sit among Inter's as Inter's own would: the cap height and
// baseline Inter's (the fallback's outline scaled to Inter's em), leaning as Inter's
// italic leans, with stems of Inter's weight. A fullwidth form is Inter's ASCII glyph
// centred in an em.
TEST (FallbackTypeface, FallbackGlyphsTakeInterSizeSlantAndWeight)
{
    auto* store = GraphicsResource::getInstance();
    if (store->getTypeface (GraphicsResource::regular) == nullptr || !fallbackEmbedded())
        GTEST_SKIP() << "the interface or fallback fonts are not installed on this machine";

    // The fallback's own glyph of an ASCII character, to set beside Inter's.
    auto fallbackOutline = [&] (int index, juce::juce_wchar character)
    {
        juce::Path path;
        // Glyph numbers from fallbackGlyphOffset upwards address the fallback font, here by
        // character code. Asking by number is needed because a lookup of an ASCII character would
        // give Inter's own glyph.
        store->getTypeface (index)->getOutlineForGlyph (FallbackTypeface::fallbackGlyphOffset + (int) character, path);
        return path;
    };
    auto interOutline = [] (int index, juce::juce_wchar character)
    { return outlineOf (*bareTypeface (index), character); };

    // bold says which of Inter's two reference stems the fallback's stem must be nearer to.
    // Semi-bold counts as bold, and both medium faces count as regular.
    const struct
    {
        int index;
        bool bold;
    } rows[]{
        {GraphicsResource::bold, true},
        {GraphicsResource::semiBold, true},
        {GraphicsResource::medium, false},
        {GraphicsResource::mediumItalic, false},
        {GraphicsResource::regular, false},
    };
    // The 'I' of these two upright faces is a plain bar, so the width of its box is the width of
    // its stem.
    const auto interRegularStem = interOutline (GraphicsResource::regular, 'I').getBounds().getWidth();
    const auto interBoldStem = interOutline (GraphicsResource::bold, 'I').getBounds().getWidth();
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("typeface " + std::to_string (row.index));
        const auto capital = fallbackOutline (row.index, 'H').getBounds(), interCapital = interOutline (row.index, 'H').getBounds();
        // The top of the box is the cap height and its bottom the baseline. The tolerance is one
        // hundredth of the height of Inter's own 'H'.
        EXPECT_NEAR (capital.getY(), interCapital.getY(), 0.01f * interCapital.getHeight()) << "the cap height";
        EXPECT_NEAR (capital.getBottom(), interCapital.getBottom(), 0.01f * interCapital.getHeight()) << "the baseline";

        const auto slant = slantOf (fallbackOutline (row.index, ':'));
        EXPECT_NEAR (slant, slantOf (interOutline (row.index, ':')), 0.01f) << "the slant";

        // A bar's box is its stem widened by its lean over its height.
        const auto bar = fallbackOutline (row.index, 'I').getBounds();
        // A bar 0.25 wide and 0.7 high with a slant of 0.2 is widened by 0.14 through leaning,
        // which leaves a stem of 0.11.
        const auto stem = bar.getWidth() - std::abs (slant) * bar.getHeight();
        // With reference stems of 0.08 and 0.14, a stem of 0.12 is 0.02 from bold and 0.04 from
        // regular, so it counts as bold. A tie counts as regular.
        EXPECT_EQ (std::abs (stem - interBoldStem) < std::abs (stem - interRegularStem), row.bold)
            << "a stem of " << stem << " beside Inter's " << interRegularStem << " (regular) and " << interBoldStem << " (bold)";

        // A fullwidth form: Inter's glyph, its advance centred in the cell (W's wider than it).
        auto typeface = store->getTypeface (row.index);
        auto bare = bareTypeface (row.index);
        for (const auto wide : {(juce::juce_wchar) 0xff0f, (juce::juce_wchar) 0xff01, (juce::juce_wchar) 0xff37})
        {
            // Fullwidth forms lie 0xfee0 above their ASCII characters: 0xff37 - 0xfee0 = 0x57,
            // which is 'W'. The other two give '/' and '!'.
            const auto ascii = juce::String::charToString (wide - 0xfee0);
            SCOPED_TRACE (ascii.toStdString());
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (juce::String::charToString (wide), glyphs, offsets);
            ASSERT_EQ (offsets.size(), 2);
            const auto cell = offsets[1] - offsets[0];
            // Half of the space left over goes on each side: a cell of 1.0 and an advance of 0.3
            // shift the glyph by 0.35. An advance wider than the cell makes the shift negative, so
            // the glyph overhangs equally on both sides.
            const auto expected = outlineOf (*bare, ascii[0]).getBounds().translated ((cell - bare->getStringWidth (ascii)) / 2.0f, 0.0f);
            const auto bounds = outlineOf (*typeface, wide).getBounds();
            // The horizontal edges pass through the centring sum and may differ by rounding. The
            // vertical ones are not shifted, so they are compared exactly below.
            EXPECT_NEAR (bounds.getX(), expected.getX(), 1.0e-5f);
            EXPECT_NEAR (bounds.getRight(), expected.getRight(), 1.0e-5f);
            EXPECT_EQ (bounds.getY(), expected.getY());
            EXPECT_EQ (bounds.getBottom(), expected.getBottom());
        }
    }
}
