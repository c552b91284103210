#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <vector>

/** A typeface that draws each character its primary font has no glyph for with a
    fallback font. The editors' font lacks signs a name may hold (U+FFFD, which stands
    for bytes that could not be shown, above all); JUCE would draw each of them as the
    primary's one missing-glyph box, so names that differ only there looked alike.

    A run of the primary's characters is laid out by the primary whole, so its kerning
    and every width stay as they were; ASCII always stays with the primary. The
    fallback's glyphs are scaled to the primary's em, slanted by the primary's italic
    angle, share its baseline, and are numbered past the last code point so that they
    never clash with the primary's (whose glyph numbers are the characters). The
    fullwidth forms of ASCII (U+FF01 to U+FF5E, U+FF0F among them), where neither font
    has them, are the primary's ASCII glyph centred in an em, as their decomposition
    says. Any other character neither font has is drawn as the fallback's own
    missing-glyph shape. Message thread only, as JUCE's fonts are. */
class FallbackTypeface : public juce::Typeface
{
public:
    /** Added to a fallback glyph's number. */
    static constexpr int fallbackGlyphOffset = 0x110000;
    /** Added to the code point of a fullwidth form drawn from the primary's ASCII glyph. */
    static constexpr int wideGlyphOffset = 2 * 0x110000;

    /** A font file read for JUCE's typeface and what that does not tell: its characters
        and its shape. One fallback serves several primaries. */
    struct Face
    {
        juce::Typeface::Ptr typeface;
        std::vector<std::uint32_t> characters; // sorted
        float emPerHeight = 1.0f;              // one em in JUCE's units (ascent + descent = 1)
        float italicSlope = 0.0f;              // horizontal shift per unit of height
    };

    /** The font file (copied; OpenType or TrueType), or null when it cannot be read. */
    static std::shared_ptr<const Face> readFace (const void* data, size_t size);

    /** A typeface drawing with the primary what it has and with the fallback the rest;
        null without either. */
    static juce::Typeface::Ptr create (std::shared_ptr<const Face> primary, std::shared_ptr<const Face> fallback);

    /** True when the primary draws the character. */
    bool primaryDraws (juce::juce_wchar character) const noexcept;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;

private:
    enum class Source
    {
        primary,
        fallback,
        wide
    };

    FallbackTypeface (std::shared_ptr<const Face> primary, std::shared_ptr<const Face> fallback);

    Source sourceOf (juce::juce_wchar character) const noexcept;

    template <typename RunFunction>
    void forEachRun (const juce::String& text, RunFunction&& run) const;

    std::shared_ptr<const Face> primaryFace, fallbackFace;
    juce::Typeface::Ptr primary, fallback;
    float em = 1.0f;                     // the primary's, in its units
    float fallbackScale = 1.0f;          // the fallback's em to the primary's
    juce::AffineTransform fallbackShape; // the fallback's outlines to the primary's em and slant

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};
