#include "EditorTestFixture.h"
#include "support/PendingWork.h"

#include <cstdio>
#include <string>

using namespace kelotest;

namespace
{
/** Paints the component into an image of its size times the scale. */
juce::Image render (juce::Component& component, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

/** KELO_PICTURES_DIR (docs/ when making the pictures), else the test's scratch folder. */
juce::File picturesFolder()
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("KELO_PICTURES_DIR", {});
    return dir.isNotEmpty() ? juce::File (dir) : freshTempFolder ("editor-pictures");
}

void write (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

// The minimal editor with each of its overlays open, at 1x and 2x.
TEST_F (EditorFixture, PicturesOfTheCreditScreenBrowserAndSaveDialog)
{
    saveUserPreset ("Bright Lead");
    saveUserPreset ("Warm Verse");
    auto& editor = openEditor();
    const auto folder = picturesFolder();

    const auto shoot = [&] (const juce::String& name)
    {
        for (const float scale : {1.0f, 2.0f})
        {
            const auto image = render (editor, scale);
            EXPECT_GT (image.getPixelAt (600, 40).getAlpha(), 0);
            write (image, folder.getChildFile ("editor-base-" + name + (scale > 1.0f ? "@2x" : "") + ".png"));
        }
    };

    editor.pluginLogoButton.triggerClick();
    pumpMessages (10);
    shoot ("credit");
    editor.creditScreen.setVisible (false);

    editor.openPresetBrowser();
    shoot ("browser");
    editor.presetBrowser->setVisible (false);

    editor.openSaveDialog();
    editor.savePresetDialog->nameEditor.setText ("Warm/Verse", true);
    pumpMessages (10);
    shoot ("save");
    editor.savePresetDialog->setVisible (false);

    // Over one of two presets whose names clean alike, the dialog names the one it writes.
    for (const auto* bytes : {"/Dup\xed\xa0\x80.Kelopr", "/Dup\xed\xbf\xbf.Kelopr"})
    {
        const auto path = PresetFolders::getUserPresetFolder().getFullPathName().toStdString() + bytes;
        const std::string text = "<Kelo><PARAM id=\"test_gain\" value=\"1.0\"/></Kelo>";
        auto* file = std::fopen (path.c_str(), "wb");
        ASSERT_NE (file, nullptr);
        std::fwrite (text.data(), 1, text.size(), file);
        std::fclose (file);
    }
    PresetDirectoryWatcher::getInstance()->update();
    deliverPendingWork();
    const auto presets = product->presetManager->getPresets();
    ASSERT_EQ (presets.size(), 5);
    product->presetManager->setCurrentPreset (presets[2].id);
    editor.openSaveDialog();
    deliverPendingWork();
    ASSERT_TRUE (editor.savePresetDialog->targetLabel.isVisible());
    shoot ("save-twin");
}

// The name field as the dialog opens it, its caret shown as it blinks on: the first
// letter's left edge is drawn where its outline begins, at 1x and 2x.
TEST_F (EditorFixture, TheNameFieldShowsItsFirstLetterWhole)
{
    saveUserPreset ("Bass_temp1");
    auto& editor = openEditor();
    editor.openSaveDialog();
    pumpMessages (10);
    auto& field = editor.savePresetDialog->nameEditor;
    ASSERT_EQ (field.getText(), "Bass_temp1");

    // The caret shows only with the keyboard focus, which needs a window on a screen.
    std::function<juce::CaretComponent*(juce::Component&)> findCaret = [&] (juce::Component& c) -> juce::CaretComponent*
    {
        if (auto* caret = dynamic_cast<juce::CaretComponent*> (&c))
            return caret;
        for (auto* child : c.getChildren())
            if (auto* caret = findCaret (*child))
                return caret;
        return nullptr;
    };
    auto* caret = findCaret (field);
    ASSERT_NE (caret, nullptr);
    caret->setVisible (true);

    // The first letter as it looks drawn whole at the field's text origin, over the
    // selection: the reference for where its ink begins.
    const auto area = editor.getLocalArea (&field, field.getLocalBounds());
    const juce::Point<float> origin ((float) (area.getX() + field.getBorder().getLeft() + field.getLeftIndent()),
                                     (float) (area.getY() + field.getTopIndent()) + field.getFont().getAscent());
    const auto firstInk = [&] (const juce::Image& image, float scale)
    {
        // Ink: the text's colour, well above the selection's behind it. The columns from
        // the field's inside edge; the rows within its outline.
        for (int x = juce::roundToInt ((float) (area.getX() + 2) * scale); x < juce::roundToInt ((origin.x + 8.0f) * scale); ++x)
            for (int y = juce::roundToInt ((float) (area.getY() + 2) * scale); y < juce::roundToInt ((float) (area.getBottom() - 2) * scale); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.55f)
                    return x;
        return -1;
    };

    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (scale);
        juce::Image reference (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                               juce::roundToInt ((float) editor.getHeight() * scale), true);
        {
            juce::Graphics g (reference);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.fillAll (field.findColour (juce::TextEditor::highlightColourId));
            g.setColour (field.findColour (juce::TextEditor::highlightedTextColourId));
            juce::GlyphArrangement letter;
            letter.addLineOfText (field.getFont(), "B", origin.x, origin.y);
            letter.draw (g);
        }
        const auto expected = firstInk (reference, scale);
        ASSERT_GT (expected, juce::roundToInt ((float) (area.getX() + 2) * scale));
        EXPECT_EQ (firstInk (render (editor, scale), scale), expected);
    }

    // A name longer than the field, scrolled to its end as it opens: its text is cut
    // well inside the outline, as on the right, and never runs into it.
    editor.savePresetDialog->setVisible (false);
    saveUserPreset (juce::String::repeatedString ("Long take ", 8));
    editor.openSaveDialog();
    pumpMessages (10);
    ASSERT_GT (field.getTextWidth(), field.getWidth());
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (scale);
        const auto first = firstInk (render (editor, scale), scale);
        EXPECT_TRUE (first < 0 || first >= juce::roundToInt ((float) (area.getX() + 10) * scale)) << first;
    }
}
