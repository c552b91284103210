#include "EditorTestFixture.h"
#include "support/PendingWork.h"

using namespace kelotest;

namespace
{
juce::String textOf (juce::GlyphArrangement glyphs)
{
    juce::String text;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        text << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return text;
}
} // namespace

TEST_F (EditorFixture, ThePresetNameIsCutBeforeTheRightMarginAndMarkedWhileModified)
{
    saveUserPreset ("A Very Long Preset Name That Cannot Possibly Fit In The Header");
    PresetName name (*product->presetManager);
    name.setSize (200, 36);

    auto glyphs = name.layOutText();
    EXPECT_TRUE (textOf (glyphs).endsWith (juce::String::charToString (0x2026)) || textOf (glyphs).endsWith ("..."));
    // At most width - 32 wide from x 12.
    const auto cutRight = glyphs.getBoundingBox (0, -1, true).getRight();
    EXPECT_LE (cutRight, 12.0f + (200.0f - 32.0f) + 0.5f);
    EXPECT_FALSE (textOf (glyphs).endsWith ("*"));

    // A parameter change marks the preset modified: " *" follows the visible text.
    product->gainParameter->setValueNotifyingHost (0.123f);
    pumpUntil ([&]
               { return product->presetManager->isModified(); });
    glyphs = name.layOutText();
    EXPECT_TRUE (textOf (glyphs).endsWith (" *"));
    EXPECT_GT (glyphs.getBoundingBox (0, -1, true).getRight(), cutRight); // without a width limit

    // Saving clears the mark again.
    product->presetManager->savePreset ("Short");
    deliverPendingWork();
    EXPECT_EQ (textOf (name.layOutText()), "Short");
}
