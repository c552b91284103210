/*
 * Joins two fonts into one typeface: the primary draws what it can, the fallback the rest, and
 * fullwidth forms that neither font has are made from the primary's ASCII glyphs. readFace gathers
 * each font's facts, create pairs two of them, and sourceOf picks a source for each character.
 * Text is measured and laid out in runs of one source. Glyph numbers carry their source as an
 * offset, which the outline and edge table methods use to find the right font again, so both sides
 * must agree on the offsets.
 */
#include "ui/FallbackTypeface.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

// Reads the metrics and character list through FreeType, then makes the JUCE typeface from the
// same data. Any failure gives null, so a Face returned from here has a typeface and a positive
// emPerHeight, which the constructor divides by.
std::shared_ptr<const FallbackTypeface::Face> FallbackTypeface::readFace (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;

    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return nullptr;

    auto facts = std::make_shared<Face>();
    FT_Face face = nullptr;
    bool read = false;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        // JUCE's FreeType typefaces take ascender minus descender as their unit height.
        const auto height = (float) face->ascender - (float) face->descender;
        if (face->charmap != nullptr && face->units_per_EM > 0 && height > 0.0f)
        {
            // The size of the em in units of the font height: 1000 units per em with ascender 950
            // and descender -250 give 1000 / 1200 = 0.83.
            facts->emPerHeight = (float) face->units_per_EM / height;

            FT_UInt glyphIndex = 0;
            // FreeType sets glyphIndex to 0 after the last character, and at once for an empty
            // map, which ends the loop.
            for (auto c = FT_Get_First_Char (face, &glyphIndex); glyphIndex != 0;
                 c = FT_Get_Next_Char (face, c, &glyphIndex))
                facts->characters.push_back ((std::uint32_t) c);
            // primaryDraws and sourceOf search this list by halving, which needs it sorted.
            std::sort (facts->characters.begin(), facts->characters.end());

            // An italic leans forward by its angle's size: Inter 4.0's states +9.4 degrees (and
            // a caret to match), a backward lean by the format's sign, for glyphs that lean forward.
            if (const auto* post = static_cast<const TT_Postscript*> (FT_Get_Sfnt_Table (face, FT_SFNT_POST)))
                facts->italicSlope = -std::tan (std::abs ((float) post->italicAngle / 65536.0f) * juce::MathConstants<float>::pi / 180.0f);
            read = true;
        }
        FT_Done_Face (face);
    }
    FT_Done_FreeType (library);
    if (!read)
        return nullptr;
    facts->typeface = juce::Typeface::createSystemTypefaceFor (data, size);
    return facts->typeface != nullptr ? facts : nullptr;
}

namespace
{
// The fullwidth forms whose decomposition is an ASCII character: U+FF01 '!' to U+FF5E '~'.
constexpr juce::juce_wchar firstWideForm = 0xff01, lastWideForm = 0xff5e, wideToAscii = 0xfee0;
} // namespace

juce::Typeface::Ptr FallbackTypeface::create (std::shared_ptr<const Face> primary, std::shared_ptr<const Face> fallback)
{
    if (primary == nullptr || fallback == nullptr)
        return nullptr;
    return new FallbackTypeface (std::move (primary), std::move (fallback));
}

// fallbackScale brings both fonts to the same em size: with 0.8 for the primary and 0.64 for the
// fallback it is 1.25, and 0.64 * 1.25 = 0.8. The shear adds only the difference in slant, so a
// fallback that leans as much as the primary is not slanted twice.
FallbackTypeface::FallbackTypeface (std::shared_ptr<const Face> primaryFont, std::shared_ptr<const Face> fallbackFont)
    : juce::Typeface (primaryFont->typeface->getName(), primaryFont->typeface->getStyle())
    , primaryFace (std::move (primaryFont))
    , fallbackFace (std::move (fallbackFont))
    , primary (primaryFace->typeface)
    , fallback (fallbackFace->typeface)
    , em (primaryFace->emPerHeight)
    , fallbackScale (primaryFace->emPerHeight / fallbackFace->emPerHeight)
{
    // Outlines are in units of the font height with y downwards, so a slant to the right
    // moves each point by the slope times y (negative above the baseline).
    fallbackShape = juce::AffineTransform::scale (fallbackScale)
                        .followedBy (juce::AffineTransform::shear (primaryFace->italicSlope - fallbackFace->italicSlope, 0.0f));
}

bool FallbackTypeface::primaryDraws (juce::juce_wchar character) const noexcept
{
    // Control characters stay with the primary too, so ASCII text keeps its widths.
    return (std::uint32_t) character < 0x80 || std::binary_search (primaryFace->characters.begin(), primaryFace->characters.end(), (std::uint32_t) character);
}

// The order sets the priority: a fullwidth form that the fallback has is drawn from there, and
// only one missing from both fonts is made from ASCII. Any other character that neither has goes
// to the fallback too.
FallbackTypeface::Source FallbackTypeface::sourceOf (juce::juce_wchar character) const noexcept
{
    if (primaryDraws (character))
        return Source::primary;
    if (std::binary_search (fallbackFace->characters.begin(), fallbackFace->characters.end(), (std::uint32_t) character))
        return Source::fallback;
    if (character >= firstWideForm && character <= lastWideForm)
        return Source::wide;
    return Source::fallback;
}

// Calls run once for each longest stretch of characters with the same source, in text order, and
// not at all for empty text.
template <typename RunFunction>
void FallbackTypeface::forEachRun (const juce::String& text, RunFunction&& run) const
{
    auto start = text.getCharPointer();
    while (!start.isEmpty())
    {
        const auto source = sourceOf (*start);
        auto end = start;
        while (!end.isEmpty() && sourceOf (*end) == source)
            ++end;
        // A text with a single source is passed on as it is, without building a substring.
        if (start == text.getCharPointer() && end.isEmpty())
            run (text, source);
        else
            run (juce::String (start, end), source);
        start = end;
    }
}

// The vertical metrics are the primary's alone, so the line height does not change when a text
// needs the fallback.
float FallbackTypeface::getAscent() const
{
    return primary->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return primary->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return primary->getHeightToPointsFactor();
}

// Has to use the same scale and em advance as getGlyphPositions, or measured and drawn text would
// differ in width.
float FallbackTypeface::getStringWidth (const juce::String& text)
{
    float width = 0.0f;
    forEachRun (text,
                [&] (const juce::String& run, Source source)
                {
                    if (source == Source::primary)
                        width += primary->getStringWidth (run);
                    else if (source == Source::fallback)
                        width += fallback->getStringWidth (run) * fallbackScale;
                    else
                        width += em * (float) run.length();
                });
    return width;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                          juce::Array<float>& xOffsets)
{
    // The offsets begin with 0 and then gain one right edge per glyph, so they hold one entry more
    // than the glyphs added here.
    xOffsets.add (0.0f);
    float x = 0.0f;
    forEachRun (text,
                [&] (const juce::String& run, Source source)
                {
                    if (source == Source::wide)
                    {
                        for (auto c = run.getCharPointer(); !c.isEmpty();)
                        {
                            // A wide glyph's number holds the character code, not a font's glyph
                            // index; getOutlineForGlyph takes it apart again.
                            glyphs.add (wideGlyphOffset + (int) c.getAndAdvance());
                            x += em;
                            xOffsets.add (x);
                        }
                        return;
                    }

                    // The run's offsets start at its own 0, so entry i + 1 is the right edge of
                    // glyph i and the last one is the run's width. With x = 1.0 and a scale of
                    // 1.25, an edge at 0.8 lands at 2.0.
                    juce::Array<int> runGlyphs;
                    juce::Array<float> runOffsets;
                    const auto fromPrimary = source == Source::primary;
                    (fromPrimary ? primary : fallback)->getGlyphPositions (run, runGlyphs, runOffsets);
                    const auto scale = fromPrimary ? 1.0f : fallbackScale;
                    const auto offset = fromPrimary ? 0 : fallbackGlyphOffset;
                    for (int i = 0; i < runGlyphs.size(); ++i)
                    {
                        glyphs.add (runGlyphs.getUnchecked (i) + offset);
                        xOffsets.add (x + runOffsets[i + 1] * scale);
                    }
                    x += runOffsets[runGlyphs.size()] * scale;
                });
}

// The tests go from the lowest number range to the highest, so the primary's own glyph numbers
// must stay below fallbackGlyphOffset, and the shifted fallback numbers below wideGlyphOffset.
bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    if (glyphNumber < fallbackGlyphOffset)
        return primary->getOutlineForGlyph (glyphNumber, path);

    if (glyphNumber < wideGlyphOffset)
    {
        if (!fallback->getOutlineForGlyph (glyphNumber - fallbackGlyphOffset, path))
            return false;
        path.applyTransform (fallbackShape);
        return true;
    }

    // U+FF21 becomes 0xff21 - 0xfee0 = 0x41, 'A'. That code is used directly as the primary's
    // glyph number, which relies on a typeface that numbers its glyphs by character.
    const auto ascii = (juce::juce_wchar) (glyphNumber - wideGlyphOffset) - wideToAscii;
    if (ascii < firstWideForm - wideToAscii || ascii > lastWideForm - wideToAscii || !primary->getOutlineForGlyph ((int) ascii, path))
        return false;
    // Centres the narrower ASCII glyph in its em: an em of 0.8 and an advance of 0.5 shift it by
    // 0.15.
    const auto advance = primary->getStringWidth (juce::String::charToString (ascii));
    path.applyTransform (juce::AffineTransform::translation ((em - advance) / 2.0f, 0.0f));
    return true;
}

// Glyphs outside the primary are rasterised from the outline built above, so they keep its scale,
// slant and centring; their size comes from transform, and fontHeight is not used. A glyph with
// nothing to draw gives null. The caller owns the table returned.
juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                         float fontHeight)
{
    if (glyphNumber < fallbackGlyphOffset)
        return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);

    juce::Path path;
    if (!getOutlineForGlyph (glyphNumber, path) || path.isEmpty())
        return nullptr;
    return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                path, transform);
}
