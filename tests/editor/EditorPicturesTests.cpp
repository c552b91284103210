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
