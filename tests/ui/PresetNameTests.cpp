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

// Two presets whose names clean alike read apart in the header at each width the
// products give it: a label cut short keeps the bytes that tell them apart.
TEST_F (EditorFixture, TwinsReadApartInTheHeaderHoweverNarrow)
{
    const auto folder = PresetFolders::getUserPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (const auto* tail : {"\xed\xa0\x80", "\xed\xbf\xbf"})
    {
        const auto path = folder.getFullPathName().toStdString() + "/Doubled take" + tail + ".Kelopr";
        auto* file = std::fopen (path.c_str(), "wb");
        ASSERT_NE (file, nullptr);
        std::fputs ("<Kelo><PARAM id=\"test_gain\" value=\"1.0\"/></Kelo>", file);
        std::fclose (file);
    }
    PresetDirectoryWatcher::getInstance()->update();
    pumpMessages (10);
    auto& manager = *product->presetManager;
    const auto presets = manager.getPresets();
    ASSERT_EQ (presets.size(), 3);

    PresetName name (manager);
    // The single-module products' header, the suite's, and one that holds the label whole.
    for (const int width : {101, 205, 400})
    {
        SCOPED_TRACE (width);
        name.setSize (width, 34);
        juce::StringArray shown;
        for (int i : {1, 2})
        {
            manager.setCurrentPreset (presets[i].id);
            const auto glyphs = name.layOutText();
            shown.add (textOf (glyphs));
            EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), 12.0f + (float) width - 32.0f + 1.0f);
            EXPECT_TRUE (shown[i - 1].endsWith (presets[i].getLabel().getLastCharacters (4))) << shown[i - 1];
            if (width == 400)
                EXPECT_EQ (shown[i - 1], presets[i].getLabel());
        }
        EXPECT_NE (shown[0], shown[1]);
    }
}
