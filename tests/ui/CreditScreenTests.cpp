/*
 * Clicks the buttons of open editors and checks what follows: the stored interface scale and the
 * size of the windows, the credit screen, and the user guide. JUCE's triggerClick posts the click
 * as a message, so the tests call deliverPendingWork before they look at a result. Pages, files
 * and message boxes are read back from openedPages, openedFiles and boxes, which the tests expect
 * to fill up in order.
 */
#include "EditorTestFixture.h"
#include "support/PendingWork.h"

using namespace kelotest;

namespace
{
/** The size buttons that look chosen (row 1), at rest and under the pointer apart, so that
    a chosen size that goes dark under the pointer, or another that lights up, shows. */
juce::String markedSizes (MinimalEditor& editor)
{
    juce::StringArray looks;
    // The flag goes in as cellFor's last argument, so the pointer is simulated without moving a
    // mouse.
    for (const bool over : {false, true})
    {
        juce::StringArray marked;
        for (auto& b : editor.uiScaleButtons)
            if (b.cellFor (false, false, false, over).row == 1)
                marked.add (b.getName());
        looks.add ((over ? "over: " : "rest: ") + marked.joinIntoString (","));
    }
    return looks.joinIntoString ("; ");
}

// Builds what markedSizes returns when one button alone is marked in both looks. An empty name
// gives "rest: ; over: ", the text for no marked button.
juce::String markedAtRestAndOver (const juce::String& name)
{
    return "rest: " + name + "; over: " + name;
}
} // namespace

TEST_F (EditorFixture, TheSizeButtonsWriteTheSettingAndResizeEveryOpenEditor)
{
    auto& first = openEditor();
    auto& second = openEditor();

    EXPECT_EQ (markedSizes (first), markedAtRestAndOver ("uiscale_100")); // absent reads as 100
    EXPECT_EQ (first.uiScaleButtons[0].getBounds(), juce::Rectangle<int> (407 - 20, 560 - 15, 80, 50));

    struct Case
    {
        int button;
        int width, height;
    };
    // Sizes are rounded to whole pixels: 0.8 of 1094 is 875.2, so 875, and 1.2 of it is 1312.8, so
    // 1313. No case repeats the size before it, so each click has to change something.
    const Case cases[] = {{4, 1641, 1050}, {0, 547, 350}, {1, 875, 560}, {3, 1313, 840}, {2, 1094, 700}};
    for (const auto& c : cases)
    {
        first.uiScaleButtons[(size_t) c.button].triggerClick();
        deliverPendingWork();
        const auto percent = UiScale::percents[(size_t) c.button];
        EXPECT_EQ (SettingsFile::getInstance()->getIntValue (SettingsFile::uiScaleKey), percent);
        for (auto& w : wrappers)
        {
            EXPECT_EQ (w->getWidth(), c.width) << percent;
            EXPECT_EQ (w->getHeight(), c.height) << percent;
        }
        // Read from the second editor while the clicks go to the first, so the mark has to follow
        // the shared setting.
        EXPECT_EQ (markedSizes (second), markedAtRestAndOver (UiScale::buttonName (percent)));
    }

    // Values no button carries mark none.
    for (const int percent : {0, 75})
    {
        // Written straight to the settings, since no button can produce these values.
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
        deliverPendingWork();
        EXPECT_EQ (markedSizes (first), markedAtRestAndOver ({})) << percent;
    }
}

TEST_F (EditorFixture, TheCreditScreenOpensFromTheLogoAndCarriesTheVersion)
{
    auto& editor = openEditor();
    EXPECT_FALSE (editor.creditScreen.isVisible());
    EXPECT_EQ (editor.creditScreen.getBounds(), editor.getLocalBounds());

    editor.pluginLogoButton.triggerClick();
    deliverPendingWork();
    EXPECT_TRUE (editor.creditScreen.isVisible());
    EXPECT_EQ (editor.creditVersionLabel.getText(), "Version 1.5.0");

    editor.creditSupportButton.triggerClick();
    editor.creditUpdateButton.triggerClick();
    deliverPendingWork();
    // Both clicks were delivered together, and each must have opened one page.
    EXPECT_EQ (openedPages.size(), 2);
    EXPECT_TRUE (openedPages[0].startsWith ("https://"));

    editor.creditCloseButton.triggerClick();
    deliverPendingWork();
    EXPECT_FALSE (editor.creditScreen.isVisible());
}

TEST_F (EditorFixture, TheUserGuideOpensWhenPresentAndOtherwiseSaysWhereItWasLookedFor)
{
    auto& editor = openEditor();
    const auto guide = KeloAudioProcessorEditor::getUserGuideFile();
    EXPECT_TRUE (guide.getFullPathName().endsWith ("/Vesk Audio/Kelo Pro/Kelo Pro - User Guide.pdf"));
    EXPECT_TRUE (guide.isAChildOf (PresetFolders::getApplicationSupportFolder (PresetFolders::Scope::machine)));

    // A guide left on disk would make the first call open it instead of reporting it.
    guide.deleteFile();
    editor.openUserGuide();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "User guide could not be opened!");
    EXPECT_EQ (boxes[0].message, guide.getFullPathName());
    EXPECT_TRUE (openedFiles.isEmpty());

    // An empty file is enough here, because the handler only records what it is asked to open.
    ASSERT_TRUE (guide.create().wasOk());
    editor.openUserGuide();
    EXPECT_EQ (openedFiles, juce::Array<juce::File> ({guide}));
    EXPECT_EQ (boxes.size(), 1u);

    // A desktop that cannot open it is reported the same way.
    DesktopServices::ScopedHandlers failing ({[] (const juce::File&)
                                              { return false; },
                                              {},
                                              {}});
    // The guide still exists at this point, so the second box can only come from the handler
    // returning false.
    editor.openUserGuide();
    EXPECT_EQ (boxes.size(), 2u);
    guide.deleteFile();
}
