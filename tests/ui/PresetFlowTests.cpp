#include "EditorTestFixture.h"

#include "EditorTestSupport.h"
#include "HeldWatcherScans.h"
#include "support/PendingWork.h"
#include "ui/SavePresetDialog.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelotest;

namespace
{
using States = SavePresetDialog::ButtonStates;

/** Types into the field: its change message is asynchronous. */
void type (SavePresetDialog& dialog, const juce::String& text)
{
    dialog.nameEditor.setText (text, true);
    deliverPendingWork();
}

States states (bool illegal, bool saveNew, bool overwrite, bool overwriteTip, bool saveNewTip, bool saysWhy = false,
               const juce::String& target = {})
{
    return {illegal, saveNew, overwrite, overwriteTip, saveNewTip, saysWhy ? "?" : "", target};
}
} // namespace

TEST_F (EditorFixture, TheSaveDialogEnablesWhatTheNameAllows)
{
    saveUserPreset ("Mine");

    struct Case
    {
        const char* name;
        States expected;
    };
    const Case cases[] = {
        {"Fresh", states (false, true, false, false, false)},
        {"", states (false, false, false, false, false)},
        {"Mine", states (false, false, true, false, true)},                           // a user preset: overwrite only
        {"mine", states (false, false, true, false, true, false, "Overwrites Mine")}, // in any case, and it says which
        {"default", states (false, false, false, true, true)},                        // a factory name: neither
        {"a/b", states (true, false, false, false, false)},
        {"../../escape", states (true, false, false, false, false)},
        {"x:y", states (true, false, false, false, false)},
        {"..", states (false, false, false, false, false, true)}, // no file name the folder can keep, and it says so
        {".hidden", states (false, false, false, false, false, true)},
        {"   ", states (false, false, false, false, false, true)},
    };
    for (const auto& c : cases)
    {
        auto found = SavePresetDialog::statesFor (*product->presetManager, c.name);
        // The reason's words are the manager's; here only whether there is one.
        if (found.refusal.isNotEmpty())
            found.refusal = "?";
        EXPECT_EQ (found, c.expected) << "'" << c.name << "'";
    }

    // On screen the reason shows where the illegal-character image would.
    auto& dialog = *openEditor().savePresetDialog;
    dialog.open();
    type (dialog, ".hidden");
    EXPECT_TRUE (dialog.refusalLabel.isVisible());
    EXPECT_EQ (dialog.refusalLabel.getText(), PresetManager::checkPresetName (".hidden"));
    type (dialog, "Fresh");
    EXPECT_FALSE (dialog.refusalLabel.isVisible());
}

TEST_F (EditorFixture, SaveListLoadAndDeleteAUserPreset)
{
    auto& editor = openEditor();
    auto& dialog = *editor.savePresetDialog;
    auto& browser = *editor.presetBrowser;

    // Save from the factory preset: its name is proposed with " - User".
    editor.presetSaveButton.triggerClick();
    deliverPendingWork();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.nameEditor.getText(), "Default - User");

    type (dialog, "My Voice");
    EXPECT_TRUE (dialog.saveNewButton.isEnabled());
    EXPECT_FALSE (dialog.overwriteButton.isEnabled());
    dialog.performDefaultAction(); // return
    deliverPendingWork();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (PresetFolders::getUserPresetFolder().getChildFile ("My Voice.Kelopr").existsAsFile());

    // Listed at once, in the user group, selected, with a trash button.
    const auto mine = product->presetManager->findPreset ({}, "My Voice");
    auto* item = browser.findItem (mine.id);
    ASSERT_NE (item, nullptr);
    EXPECT_TRUE (item->selected);
    EXPECT_NE (item->deleteButton, nullptr);
    EXPECT_EQ (browser.groups[1]->name, "User Presets");
    EXPECT_EQ (browser.findItem (PresetManager::defaultPresetId)->deleteButton, nullptr);

    // Saving from a user preset proposes its own name, which can only be overwritten.
    dialog.open();
    EXPECT_EQ (dialog.nameEditor.getText(), "My Voice");
    EXPECT_FALSE (dialog.saveNewButton.isEnabled());
    EXPECT_TRUE (dialog.overwriteButton.isEnabled());
    dialog.setVisible (false);

    // Load Default, then My Voice from the browser: one undo step, selection follows.
    editor.presetName.mouseDown (mouseAt (editor.presetName, {5.0f, 5.0f}));
    EXPECT_TRUE (browser.isVisible());
    browser.findItem (PresetManager::defaultPresetId)->onClick();
    EXPECT_FALSE (browser.isVisible());
    browser.findItem (mine.id)->onClick();
    EXPECT_EQ (product->presetManager->getCurrentPreset().name, "My Voice");
    EXPECT_EQ (editor.getUndoManager()->getUndoDescription(), "Select preset My Voice");
    editor.getUndoManager()->undo();
    EXPECT_TRUE (browser.findItem (PresetManager::defaultPresetId)->selected);
    EXPECT_FALSE (browser.findItem (mine.id)->selected);

    // Delete through the trash button and the confirmation.
    browser.findItem (mine.id)->deleteButton->triggerClick();
    deliverPendingWork();
    auto& confirm = *editor.deletePresetDialog;
    EXPECT_TRUE (confirm.isVisible());
    EXPECT_EQ (confirm.title.getText(), "Delete User Preset");
    EXPECT_EQ (confirm.message.getText(), "Are you sure you want to delete \"My Voice\"? This cannot be undone.");
    ASSERT_EQ (confirm.buttons.size(), 2u);
    EXPECT_EQ (confirm.buttons[0]->getPosition(), juce::Point<int> (18, 86));
    EXPECT_EQ (confirm.buttons[1]->getPosition(), juce::Point<int> (151, 86));

    confirm.buttons[1]->triggerClick();
    deliverPendingWork();
    EXPECT_FALSE (confirm.isVisible());
    EXPECT_FALSE (PresetFolders::getUserPresetFolder().getChildFile ("My Voice.Kelopr").exists());
    EXPECT_EQ (browser.findItem (mine.id), nullptr);
    EXPECT_EQ (presetNames(), "Default");
}

TEST_F (EditorFixture, NamesThatWouldLeaveTheFolderOrCarryIllegalCharactersAreRefused)
{
    auto& editor = openEditor();
    auto& dialog = *editor.savePresetDialog;
    const auto folder = PresetFolders::getUserPresetFolder();
    const auto outside = folder.getParentDirectory().getChildFile ("escape.Kelopr");

    dialog.open();
    type (dialog, "../escape");
    EXPECT_TRUE (dialog.illegalCharacterError.isVisible());
    EXPECT_FALSE (dialog.saveNewButton.isEnabled());
    EXPECT_EQ (dialog.saveNewButton.cellFor (false, true, false, false).row, 3);
    dialog.performDefaultAction();
    deliverPendingWork();
    EXPECT_TRUE (dialog.isVisible());

    // Even a click that gets through is refused with the error box, and nothing is written.
    dialog.saveAsNew();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Error");
    EXPECT_EQ (boxes[0].button, "OK");
    EXPECT_EQ (boxes[0].message, "Preset name cannot contain any of the following characters:\n\"#@,;:<>*^|?\\/");
    EXPECT_FALSE (outside.exists());
    EXPECT_TRUE (dialog.isVisible());

    // Removing the slash restores the state the name allows.
    type (dialog, "..escape");
    EXPECT_FALSE (dialog.illegalCharacterError.isVisible());
    dialog.saveAsNew(); // a leading dot: the manager's own refusal, shown the same way
    EXPECT_EQ (boxes.size(), 2u);
    EXPECT_EQ (boxes[1].title, "Error");
    EXPECT_EQ (presetNames(), "Default");

    // Overwrite shows the manager's text alone, with a button that closes the box.
    type (dialog, "a|b");
    dialog.overwrite();
    ASSERT_EQ (boxes.size(), 3u);
    EXPECT_TRUE (boxes[2].title.isEmpty());
    EXPECT_EQ (boxes[2].button, "OK");
}

TEST_F (EditorFixture, TheBrowserGroupsByExactGroupNameInListOrder)
{
    const auto shared = PresetFolders::getSharedPresetFolder();
    ASSERT_TRUE (shared.getChildFile ("Voice/Warm.Kelopr").create().wasOk());
    ASSERT_TRUE (shared.getChildFile ("voice/Airy.Kelopr").create().wasOk());
    saveUserPreset ("Mine");
    PresetDirectoryWatcher::getInstance()->update();
    pumpMessages (10);

    auto& editor = openEditor();
    juce::StringArray groups;
    for (auto& g : editor.presetBrowser->groups)
        groups.add (g->name + ":" + juce::String (g->items.size()));
    // Groups in the order the list first names them; letter case keeps them apart.
    juce::StringArray expected;
    for (const auto& p : product->presetManager->getPresets())
        if (!expected.contains (p.group + ":1"))
            expected.add (p.group + ":1");
    EXPECT_EQ (groups.joinIntoString (","), expected.joinIntoString (","));
    EXPECT_EQ (groups.size(), 4);
    EXPECT_TRUE (groups.contains ("Voice:1") && groups.contains ("voice:1"));
    shared.deleteRecursively();
    PresetDirectoryWatcher::getInstance()->update();
}

// Two user presets whose names clean to the same text: the list and the header read them
// apart, and the dialog's overwrite names the one it writes, which is the one loaded.
TEST_F (EditorFixture, TwinsReadApartAndTheSaveDialogNamesTheOneItOverwrites)
{
    // Written byte for byte, as another program names them.
    auto writeRaw = [] (const juce::File& folder, const std::string& relative)
    {
        const auto path = folder.getFullPathName().toStdString() + "/" + relative;
        ::mkdir (path.substr (0, path.rfind ('/')).c_str(), 0755);
        const std::string text = "<Kelo pluginName=\"Kelo Test\"><PARAM id=\"test_gain\" value=\"1.0\"/></Kelo>";
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
        ::close (fd);
    };
    const auto folder = PresetFolders::getUserPresetFolder();
    const auto shared = PresetFolders::getSharedPresetFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (shared.createDirectory().wasOk());
    writeRaw (folder, "Dup\xed\xa0\x80.Kelopr");
    writeRaw (folder, "Dup\xed\xbf\xbf.Kelopr");
    writeRaw (shared, "Grp\xed\xa0\x80/In.Kelopr");
    writeRaw (shared, "Grp\xed\xbf\xbf/In.Kelopr");
    PresetDirectoryWatcher::getInstance()->update();
    pumpMessages (10);

    auto& manager = *product->presetManager;
    const auto fffd = juce::String::charToString (PresetManager::replacementCharacter);
    const auto twin = "Dup" + fffd;
    PresetInfo first, second;
    for (const auto& p : manager.getPresets())
        if (p.name == twin)
            (p.file.getFullPathName().toStdString().find ("\xed\xa0\x80") != std::string::npos ? first : second) = p;
    ASSERT_NE (first.id, 0);
    ASSERT_NE (second.id, 0);

    auto& editor = openEditor();
    EXPECT_EQ (editor.presetBrowser->findItem (first.id)->text, twin + " (ED A0 80)");
    EXPECT_EQ (editor.presetBrowser->findItem (second.id)->text, twin + " (ED BF BF)");
    juce::StringArray groups;
    for (auto& g : editor.presetBrowser->groups)
        groups.add (g->name + ":" + juce::String (g->items.size()));
    EXPECT_TRUE (groups.contains ("Grp" + fffd + " (ED A0 80):1")) << groups.joinIntoString (",");
    EXPECT_TRUE (groups.contains ("Grp" + fffd + " (ED BF BF):1")) << groups.joinIntoString (",");

    manager.setCurrentPreset (second.id);
    pumpMessages (5);
    juce::String header;
    auto glyphs = editor.presetName.layOutText();
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        header += glyphs.getGlyph (i).getCharacter();
    EXPECT_EQ (header, twin + " (ED BF BF)");

    EXPECT_EQ (SavePresetDialog::statesFor (manager, twin), states (false, false, true, false, true, false, "Overwrites " + twin + " (ED BF BF)"));

    auto& dialog = *editor.savePresetDialog;
    dialog.open();
    EXPECT_EQ (dialog.nameEditor.getText(), twin);
    EXPECT_TRUE (dialog.targetLabel.isVisible());
    EXPECT_EQ (dialog.targetLabel.getText(), SavePresetDialog::overwritePrefix + twin + " (ED BF BF)");
    EXPECT_FALSE (dialog.refusalLabel.isVisible());

    const auto before = first.file.loadFileAsString();
    product->gainParameter->setValueNotifyingHost (product->gainParameter->convertTo0to1 (7.0f));
    dialog.performDefaultAction();
    deliverPendingWork();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (second.file.loadFileAsString().contains ("value=\"7.0\""));
    EXPECT_EQ (first.file.loadFileAsString(), before);
    EXPECT_EQ (manager.getCurrentPreset().id, second.id);

    // A name that says which preset it is shows nothing more.
    type (dialog, "Fresh");
    EXPECT_FALSE (dialog.targetLabel.isVisible());
    shared.deleteRecursively();
    PresetDirectoryWatcher::getInstance()->update();
}

// A user preset whose folder became a link since it was listed (to a synced folder, say):
// neither a save under its name nor its trash button touches the file behind the link.
// The save writes a preset of its own in the user folder instead, and the dialog names no
// preset it would overwrite.
TEST_F (EditorFixture, APresetBehindAFolderLinkIsNeitherOverwrittenNorDeleted)
{
    const auto folder = PresetFolders::getUserPresetFolder();
    const auto sub = folder.getChildFile ("Sub");
    const auto elsewhere = folder.getParentDirectory().getChildFile ("Elsewhere");
    auto& manager = *product->presetManager;
    auto& editor = openEditor();
    const HeldWatcherScans held;

    for (const auto* step : {"save", "delete"})
    {
        SCOPED_TRACE (step);
        ASSERT_TRUE (sub.createDirectory().wasOk());
        ASSERT_TRUE (sub.getChildFile ("Victim.Kelopr").replaceWithText ("<Kelo pluginName=\"Kelo Test\"><PARAM id=\"test_gain\" value=\"3.0\"/></Kelo>"));
        PresetDirectoryWatcher::getInstance()->update();
        pumpMessages (5);
        const auto victim = manager.findPreset (PresetManager::userGroup, "Victim");
        ASSERT_NE (victim.id, 0);
        manager.setCurrentPreset (victim.id);

        // Still listed: the scan that would drop it is held.
        ASSERT_TRUE (sub.moveFileTo (elsewhere));
        ASSERT_TRUE (elsewhere.createSymbolicLink (sub, true));
        const auto behind = elsewhere.getChildFile ("Victim.Kelopr");
        juce::MemoryBlock before, after;
        ASSERT_TRUE (behind.loadFileAsData (before));

        if (juce::String (step) == "save")
        {
            product->gainParameter->setValueNotifyingHost (product->gainParameter->convertTo0to1 (5.0f));
            EXPECT_EQ (SavePresetDialog::statesFor (manager, "Victim"), states (false, true, false, false, false));
            manager.savePreset ("Victim");
            EXPECT_EQ (manager.getCurrentPreset().file, folder.getChildFile ("Victim.Kelopr"));
            EXPECT_TRUE (folder.getChildFile ("Victim.Kelopr").loadFileAsString().contains ("value=\"5.0\""));
        }
        else
        {
            auto* item = editor.presetBrowser->findItem (victim.id);
            ASSERT_NE (item, nullptr);
            item->deleteButton->triggerClick();
            deliverPendingWork();
            editor.deletePresetDialog->buttons[1]->triggerClick();
            deliverPendingWork();
            EXPECT_FALSE (editor.deletePresetDialog->isVisible());
        }

        EXPECT_TRUE (behind.loadFileAsData (after));
        EXPECT_EQ (after, before);
        EXPECT_TRUE (sub.deleteFile());
        EXPECT_TRUE (elsewhere.deleteRecursively());
        folder.getChildFile ("Victim.Kelopr").deleteFile();
        PresetDirectoryWatcher::getInstance()->update();
        pumpMessages (5);
    }
}
