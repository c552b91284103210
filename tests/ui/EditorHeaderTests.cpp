/*
 * Works the header's buttons and preset stepping, and checks the outcome in the preset manager,
 * the undo history and the sprite rows. Clicks made with triggerClick are only posted, so pending
 * work is delivered before results are read; loadAdjacentPreset is called directly and acts at
 * once. Preset loads become undo steps, failed loads end in a recorded message box, and the power
 * button stays out of the history.
 */
#include "EditorTestFixture.h"
#include "support/PendingWork.h"

using namespace kelotest;

namespace
{
// All four flags are false, so differences in the row come from the button's own state; undo and
// redo show row 0 when enabled and row 3 when disabled.
int rowOf (const SpriteButton& b)
{
    return b.cellFor (false, false, false, false).row;
}
} // namespace

TEST_F (EditorFixture, UndoAndRedoFollowTheHistory)
{
    saveUserPreset ("A");
    auto& editor = openEditor();
    auto& undo = *editor.getUndoManager();

    struct Row
    {
        const char* action;
        bool undoEnabled, redoEnabled;
    };
    // Each row continues from the one before. The last one loads a preset after an undo, which
    // throws away the step that could have been redone.
    const Row rows[] = {{"open", false, false}, {"next", true, false}, {"undo", false, true}, {"redo", true, false}, {"undo", false, true}, {"next", true, false}};

    for (const auto& r : rows)
    {
        // "open" matches no branch, so the first pass checks the untouched editor.
        const juce::String a (r.action);
        if (a == "next")
            editor.presetNextButton.triggerClick();
        else if (a == "undo")
            editor.undoButton.triggerClick();
        else if (a == "redo")
            editor.redoButton.triggerClick();
        deliverPendingWork();

        EXPECT_EQ (editor.undoButton.isEnabled(), r.undoEnabled) << a;
        EXPECT_EQ (rowOf (editor.undoButton), r.undoEnabled ? 0 : 3) << a;
        EXPECT_EQ (editor.redoButton.isEnabled(), r.redoEnabled) << a;
        EXPECT_EQ (rowOf (editor.redoButton), r.redoEnabled ? 0 : 3) << a;
    }
    EXPECT_EQ (undo.getUndoDescription(), "Load prev preset: Default"); // saving made A current
}

TEST_F (EditorFixture, PreviousAndNextWrapBothWaysAndNameTheLoadedPreset)
{
    saveUserPreset ("A");
    saveUserPreset ("B");
    // The table below relies on this order, with Default first and the saved presets after it.
    ASSERT_EQ (presetNames(), "Default,A,B");
    auto& editor = openEditor();

    struct Case
    {
        const char* from;
        int step;
        const char* to;
    };
    const Case cases[] = {{"Default", +1, "A"}, {"A", +1, "B"}, {"B", +1, "Default"}, {"Default", -1, "B"}, {"B", -1, "A"}, {"A", -1, "Default"}};

    for (const auto& c : cases)
    {
        // Setting the start directly makes each case independent of where the previous one ended.
        product->presetManager->setCurrentPreset (product->presetManager->findPreset ({}, c.from).id);
        editor.loadAdjacentPreset (c.step);
        EXPECT_EQ (product->presetManager->getCurrentPreset().name, c.to) << c.from << " " << c.step;
        EXPECT_EQ (editor.getUndoManager()->getUndoDescription(), juce::String ("Load prev preset: ") + c.to);
    }

    // The last case went from A to Default, so one undo returns to A.
    editor.getUndoManager()->undo();
    EXPECT_EQ (product->presetManager->getCurrentPreset().name, "A"); // undo puts the previous preset back
}

TEST_F (EditorFixture, AOneEntryListStepsNowhereAndRecordsNothing)
{
    auto& editor = openEditor();
    ASSERT_EQ (presetNames(), "Default");
    // Both directions wrap to the entry already loaded, which must not count as a load.
    editor.loadAdjacentPreset (+1);
    editor.loadAdjacentPreset (-1);
    EXPECT_FALSE (editor.getUndoManager()->canUndo());
    EXPECT_EQ (product->presetManager->getCurrentPreset().name, "Default");
}

TEST_F (EditorFixture, ACurrentPresetMissingFromTheListLoadsTheFirstEntry)
{
    saveUserPreset ("A");
    saveUserPreset ("Gone");
    auto& editor = openEditor();
    ASSERT_EQ (product->presetManager->getCurrentPreset().name, "Gone");

    PresetFolders::getUserPresetFolder().getChildFile ("Gone.Kelopr").deleteFile();
    // The rescan drops the deleted file from the list, while the manager still has it as current.
    PresetDirectoryWatcher::getInstance()->update();
    deliverPendingWork();
    ASSERT_EQ (presetNames(), "Default,A");

    // There is no position to step from, so even a step of +1 lands on the first entry and not the
    // second.
    editor.loadAdjacentPreset (+1);
    EXPECT_EQ (product->presetManager->getCurrentPreset().name, "Default");
}

TEST_F (EditorFixture, APresetThatFailsToLoadShowsAnErrorInsteadOfThrowing)
{
    saveUserPreset ("A");
    product->presetManager->setCurrentPreset (PresetManager::defaultPresetId);
    auto& editor = openEditor();
    // The file is spoiled without a rescan, so A stays in the list and the failure comes only on
    // loading.
    PresetFolders::getUserPresetFolder().getChildFile ("A.Kelopr").replaceWithText ("<not a preset");

    // Delivery sits inside the check because the posted click runs there, and so would an
    // exception.
    EXPECT_NO_THROW (editor.presetNextButton.triggerClick(); deliverPendingWork());
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Error");
    EXPECT_TRUE (boxes[0].message.isNotEmpty());
    EXPECT_FALSE (editor.getUndoManager()->canUndo());
    EXPECT_EQ (product->presetManager->getCurrentPreset().name, "Default");

    // The same through the browser.
    EXPECT_NO_THROW (editor.presetBrowser->findItem (product->presetManager->findPreset ({}, "A").id)->onClick());
    EXPECT_EQ (boxes.size(), 2u);
    EXPECT_FALSE (editor.presetBrowser->isVisible());
}

TEST_F (EditorFixture, ThePowerButtonFlipsGlobalEnableOutsideTheUndoHistory)
{
    auto& editor = openEditor();
    juce::AudioProcessorParameter& enable = *product->globalEnableParameter;
    ASSERT_EQ (enable.getValue(), 1.0f);

    editor.bypassButton.triggerClick();
    deliverPendingWork();
    EXPECT_EQ (enable.getValue(), 0.0f);
    // The two sprites run opposite ways: while bypassed the power button shows row 0 and the logo
    // row 3, and while enabled they swap.
    EXPECT_EQ (rowOf (editor.bypassButton), 0);
    EXPECT_EQ (rowOf (editor.pluginLogoButton), 3);

    editor.bypassButton.triggerClick();
    deliverPendingWork();
    EXPECT_EQ (enable.getValue(), 1.0f);
    EXPECT_EQ (rowOf (editor.bypassButton), 3);
    EXPECT_EQ (rowOf (editor.pluginLogoButton), 0);
    EXPECT_FALSE (editor.getUndoManager()->canUndo());
    EXPECT_EQ (rowOf (editor.presetSaveButton), 1);
}
