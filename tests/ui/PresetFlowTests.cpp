#include "EditorTestFixture.h"

#include "EditorTestSupport.h"
#include "HeldWatcherScans.h"
#include "support/PendingWork.h"
#include "ui/SavePresetDialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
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

/** A preset file written byte for byte, as another program names it. */
void writeRaw (const std::string& path, const std::string& gain = "1.0")
{
    ::mkdir (path.substr (0, path.rfind ('/')).c_str(), 0755);
    const auto text = "<Kelo pluginName=\"Kelo Test\"><PARAM id=\"test_gain\" value=\"" + gain + "\"/></Kelo>";
    const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (fd, 0) << path;
    ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
    ::close (fd);
}

/** Every file below the folder by the bytes of its path, with its bytes. */
void readFolder (const std::string& folder, std::map<std::string, std::string>& files)
{
    auto* directory = ::opendir (folder.c_str());
    if (directory == nullptr)
        return;
    while (const auto* entry = ::readdir (directory))
    {
        const std::string name (entry->d_name);
        if (name == "." || name == "..")
            continue;
        const auto path = folder + "/" + name;
        struct stat status
        {
        };
        if (::stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode))
        {
            readFolder (path, files);
            continue;
        }
        std::ifstream in (path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[path] = bytes.str();
    }
    ::closedir (directory);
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
    dialog.setVisible (false);

    // The undo steps and the delete question name a twin as the list does.
    auto& browser = *editor.presetBrowser;
    browser.findItem (first.id)->onClick();
    EXPECT_EQ (editor.getUndoManager()->getUndoDescription(), "Select preset " + twin + " (ED A0 80)");
    int step = 0; // the twins stand side by side in the list
    const auto list = manager.getPresets();
    for (int i = 1; i < list.size(); ++i)
        if (list[i - 1].id == first.id || list[i].id == first.id)
            step = list[i].id == second.id ? 1 : list[i - 1].id == second.id ? -1
                                                                             : step;
    ASSERT_NE (step, 0);
    editor.loadAdjacentPreset (step);
    EXPECT_EQ (manager.getCurrentPreset().id, second.id);
    EXPECT_EQ (editor.getUndoManager()->getUndoDescription(), "Load prev preset: " + twin + " (ED BF BF)");
    browser.findItem (second.id)->deleteButton->triggerClick();
    deliverPendingWork();
    EXPECT_EQ (editor.deletePresetDialog->message.getText(), "Are you sure you want to delete \"" + twin + " (ED BF BF)\"? This cannot be undone.");
    editor.deletePresetDialog->buttons[0]->triggerClick();
    deliverPendingWork();
    EXPECT_TRUE (second.file.existsAsFile());
    shared.deleteRecursively();
    PresetDirectoryWatcher::getInstance()->update();
}

/** The trash button of a listed preset, then the question's delete button. */
void deleteThroughTheBrowser (MinimalEditor& editor, int id)
{
    auto* item = editor.presetBrowser->findItem (id);
    ASSERT_NE (item, nullptr);
    item->deleteButton->triggerClick();
    deliverPendingWork();
    editor.deletePresetDialog->buttons[1]->triggerClick();
    deliverPendingWork();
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
            deleteThroughTheBrowser (editor, victim.id);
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

// A folder on the way swapped for a link between the delete's check and the delete: the
// file goes from the folder the check reached, and nothing behind the link is removed.
TEST_F (EditorFixture, AFolderSwappedForALinkDuringADeleteRemovesNothingElsewhere)
{
    const auto folder = PresetFolders::getUserPresetFolder();
    const auto sub = folder.getChildFile ("Sub");
    const auto moved = folder.getChildFile ("Moved");
    const auto elsewhere = folder.getParentDirectory().getChildFile ("Elsewhere");
    const auto text = "<Kelo pluginName=\"Kelo Test\"><PARAM id=\"test_gain\" value=\"3.0\"/></Kelo>";
    ASSERT_TRUE (sub.createDirectory().wasOk());
    ASSERT_TRUE (sub.getChildFile ("Victim.Kelopr").replaceWithText (text));
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("Victim.Kelopr").replaceWithText (text));
    auto& manager = *product->presetManager;
    auto& editor = openEditor();
    PresetDirectoryWatcher::getInstance()->update();
    pumpMessages (5);
    const auto victim = manager.findPreset (PresetManager::userGroup, "Victim");
    ASSERT_NE (victim.id, 0);

    PresetDirectoryWatcher::setTestHook ([&] (const char* point)
                                         {
        if (juce::String (point) == "deleting")
        {
            sub.moveFileTo (moved);
            elsewhere.createSymbolicLink (sub, true);
        } });
    deleteThroughTheBrowser (editor, victim.id);
    PresetDirectoryWatcher::setTestHook ({});

    EXPECT_TRUE (elsewhere.getChildFile ("Victim.Kelopr").existsAsFile());
    EXPECT_FALSE (moved.getChildFile ("Victim.Kelopr").exists()) << "removed where the check reached it";
    sub.deleteFile();
    moved.deleteRecursively();
    elsewhere.deleteRecursively();
    PresetDirectoryWatcher::getInstance()->update();
    pumpMessages (5);
}

// The files change while the dialog shows. Once the list hears of it, the dialog shows the
// new choice without a keystroke; before (its scan held), a click writes nothing but the
// file the dialog named: another one under the name is refused, and the dialog shows it.
TEST_F (EditorFixture, TheSaveDialogWritesOnlyTheFileItNamed)
{
    const auto folder = PresetFolders::getUserPresetFolder();
    const auto lower = folder.getChildFile ("lead.Kelopr");
    const auto upper = folder.getChildFile ("Lead.Kelopr");
    const juce::String text ("<Kelo pluginName=\"Kelo Test\"><PARAM id=\"test_gain\" value=\"3.0\"/></Kelo>");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (lower.replaceWithText (text));
    ASSERT_TRUE (upper.replaceWithText (text));
    PresetDirectoryWatcher::getInstance()->update();
    pumpMessages (5);
    auto& dialog = *openEditor().savePresetDialog;
    product->gainParameter->setValueNotifyingHost (product->gainParameter->convertTo0to1 (5.0f));

    // Both twins listed: the first in the list is named; it goes, the other is named.
    dialog.open();
    type (dialog, "LEAD");
    const auto named = dialog.targetLabel.getText();
    ASSERT_TRUE (named == "Overwrites lead" || named == "Overwrites Lead") << named;
    const auto& gone = named.endsWith ("lead") ? lower : upper;
    const auto& other = named.endsWith ("lead") ? upper : lower;
    ASSERT_TRUE (gone.deleteFile());
    PresetDirectoryWatcher::getInstance()->update();
    deliverPendingWork();
    EXPECT_EQ (dialog.targetLabel.getText(), "Overwrites " + other.getFileNameWithoutExtension());
    EXPECT_TRUE (dialog.overwriteButton.isEnabled());

    // A file of the typed name comes while the list does not list it yet: a save under the
    // name would write that file, which the dialog never named.
    const HeldWatcherScans held;
    const auto exact = folder.getChildFile ("LEAD.Kelopr");
    ASSERT_TRUE (exact.replaceWithText (text));
    const auto boxesBefore = boxes.size();
    dialog.overwriteButton.triggerClick();
    deliverPendingWork();
    EXPECT_EQ (other.loadFileAsString(), text);
    EXPECT_EQ (exact.loadFileAsString(), text);
    ASSERT_EQ (boxes.size(), boxesBefore + 1);
    EXPECT_EQ (boxes.back().message, SavePresetDialog::filesChangedRefusal);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_FALSE (dialog.targetLabel.isVisible()) << "the typed name now says which file";
    EXPECT_TRUE (dialog.overwriteButton.isEnabled());

    // Clicked again, the save writes what the dialog now shows.
    dialog.overwriteButton.triggerClick();
    deliverPendingWork();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (exact.loadFileAsString().contains ("value=\"5.0\""));
    EXPECT_EQ (other.loadFileAsString(), text);
}

// Every name the list can show, saved from the dialog: the button it enables and the
// words it shows go with the file the save then writes, and no other file changes.
TEST_F (EditorFixture, TheSaveDialogSaysWhatTheSaveWrites)
{
    const auto userFolder = PresetFolders::getUserPresetFolder();
    const auto sharedFolder = PresetFolders::getSharedPresetFolder();
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    ASSERT_TRUE (sharedFolder.createDirectory().wasOk());
    const auto user = userFolder.getFullPathName().toStdString() + "/";
    const auto shared = sharedFolder.getFullPathName().toStdString() + "/";
    const auto longName = juce::String::repeatedString ("Long take ", 20).toStdString(); // 200 characters
    for (const std::string name : {"A\\B", "Amp&<Tag>", "Vox \"Lead\"", "Tab\tName", "Line\nBreak", longName.c_str(),
                                   "Dup\xed\xa0\x80", "Dup\xed\xbf\xbf", "Lit\xed\xa0\x80", "Lit\xef\xbf\xbd (ED A0 80)", "Vox", "vox"})
        writeRaw (user + name + ".Kelopr");
    writeRaw (shared + "Warm.Kelopr");
    // Names of no preset file: a folder, and a link to a folder the listing does not follow.
    ASSERT_EQ (::mkdir ((user + "Folder.Kelopr").c_str(), 0755), 0);
    const auto linked = userFolder.getParentDirectory().getFullPathName().toStdString() + "/Linked";
    writeRaw (linked + "/Kept.Kelopr");
    ASSERT_EQ (::symlink (linked.c_str(), (user + "Link.Kelopr").c_str()), 0);
    PresetDirectoryWatcher::getInstance()->update();
    pumpMessages (10);

    enum class Click
    {
        none,
        saveNew,
        overwrite
    };
    struct Row
    {
        std::string loaded;      // the file loaded first; none: Default
        juce::String typed;      // none: the name the dialog proposes
        Click enabled;           // the one button enabled
        juce::String shown;      // the words above the field ("[image]": the illegal-character image)
        std::string writes;      // the one file the save changes; none: nothing is written
        bool loadedGone = false; // the loaded file deleted, and no longer listed, first
    };
    const auto fffd = juce::String::charToString (0xfffd);
    const auto file = [&user] (const std::string& name)
    { return user + name + ".Kelopr"; };
    const Row rows[] = {
        // A listed preset, loaded or typed, saves into its own file whatever its name holds.
        {file ("A\\B"), {}, Click::overwrite, {}, file ("A\\B")},
        {file ("Amp&<Tag>"), {}, Click::overwrite, {}, file ("Amp&<Tag>")},
        {file ("Vox \"Lead\""), {}, Click::overwrite, {}, file ("Vox \"Lead\"")},
        {file ("Tab\tName"), {}, Click::overwrite, "Overwrites Tab" + fffd + "Name (09)", file ("Tab\tName")},
        {file ("Line\nBreak"), {}, Click::overwrite, "Overwrites Line" + fffd + "Break (0A)", file ("Line\nBreak")},
        {file (longName), {}, Click::overwrite, {}, file (longName)},
        {{}, "A\\B", Click::overwrite, {}, file ("A\\B")},
        {{}, "a\\b", Click::overwrite, "Overwrites A\\B", file ("A\\B")},
        // A new name follows the rules of new names.
        {{}, "New\\Name", Click::none, "[image]", {}},
        {{}, "Tab\tNew", Click::none, "Preset name cannot contain control characters", {}},
        {{}, juce::String::repeatedString ("New take ", 22).substring (0, 200), Click::none, "Preset name cannot be longer than 80 characters", {}},
        {{}, "Fresh", Click::saveNew, {}, file ("Fresh")},
        // A folder, or a link to one, is neither written over nor replaced.
        {{}, "Folder", Click::none, "A folder has that name", {}},
        {{}, "Link", Click::none, "A folder has that name", {}},
        // Twins, and a name that reads like a twin's label.
        {file ("Dup\xed\xbf\xbf"), {}, Click::overwrite, "Overwrites Dup" + fffd + " (ED BF BF)", file ("Dup\xed\xbf\xbf")},
        {file ("Dup\xed\xa0\x80"), {}, Click::overwrite, "Overwrites Dup" + fffd + " (ED A0 80)", file ("Dup\xed\xa0\x80")},
        {{}, "Lit" + fffd + " (ED A0 80)", Click::overwrite, "Overwrites Lit" + fffd + " (ED A0 80) (EF BF BD)", file ("Lit\xef\xbf\xbd (ED A0 80)")},
        {{}, "Lit" + fffd, Click::overwrite, "Overwrites Lit" + fffd + " (ED A0 80)", file ("Lit\xed\xa0\x80")},
        // Names that differ in case.
        {file ("Vox"), {}, Click::overwrite, {}, file ("Vox")},
        {file ("Vox"), "vox", Click::overwrite, {}, file ("vox")},
        // A loaded shared preset: its own file is never the one written.
        {shared + "Warm.Kelopr", {}, Click::saveNew, {}, file ("Warm - User")},
        {shared + "Warm.Kelopr", "Warm", Click::none, {}, {}},
        // The loaded preset's file gone: written anew, and the dialog says so.
        {file ("Vox"), {}, Click::saveNew, {}, file ("Vox"), true},
        {file ("Dup\xed\xa0\x80"), {}, Click::saveNew, "Saves as Dup" + fffd + " (ED A0 80)", file ("Dup\xed\xa0\x80"), true},
    };

    auto& manager = *product->presetManager;
    juce::StringArray labels; // no two entries of the list read alike
    for (const auto& p : manager.getPresets())
        labels.add (p.getGroupLabel() + "/" + p.getLabel());
    EXPECT_EQ (labels.size(), 14);
    labels.removeDuplicates (false);
    EXPECT_EQ (labels.size(), 14);

    auto& dialog = *openEditor().savePresetDialog;
    const auto folders = [&]
    {
        std::map<std::string, std::string> files;
        readFolder (userFolder.getFullPathName().toStdString(), files);
        readFolder (sharedFolder.getFullPathName().toStdString(), files);
        return files;
    };
    const auto entryOf = [&] (const std::string& path)
    {
        for (const auto& p : manager.getPresets())
            if (!p.isBuiltIn && p.file.getFullPathName().toStdString() == path)
                return p;
        return PresetInfo();
    };

    for (const auto& row : rows)
    {
        const auto index = (int) (&row - rows);
        SCOPED_TRACE ("row " + std::to_string (index) + ": " + (row.typed.isNotEmpty() ? row.typed.toStdString() : row.loaded));
        const auto loaded = row.loaded.empty() ? manager.getPreset (PresetManager::defaultPresetId) : entryOf (row.loaded);
        ASSERT_NE (loaded.id, 0);
        manager.setCurrentPreset (loaded.id);
        if (row.loadedGone)
        {
            ASSERT_EQ (::unlink (row.loaded.c_str()), 0);
            PresetDirectoryWatcher::getInstance()->update();
            pumpMessages (10);
            ASSERT_EQ (entryOf (row.loaded).id, 0);
        }
        const auto gain = (float) (index - 20);
        product->gainParameter->setValueNotifyingHost (product->gainParameter->convertTo0to1 (gain));

        dialog.open();
        if (row.typed.isNotEmpty())
            type (dialog, row.typed);
        deliverPendingWork();
        if (row.typed.isEmpty())
            EXPECT_FALSE (dialog.nameEditor.getText().containsAnyOf ("\t\n")) << "one line, whatever the name";
        EXPECT_EQ (dialog.saveNewButton.isEnabled(), row.enabled == Click::saveNew);
        EXPECT_EQ (dialog.overwriteButton.isEnabled(), row.enabled == Click::overwrite);
        juce::String shown;
        for (auto* label : {&dialog.targetLabel, &dialog.refusalLabel})
            if (label->isVisible())
                shown << label->getText();
        EXPECT_EQ ((dialog.illegalCharacterError.isVisible() ? "[image]" : "") + shown, row.shown);

        const auto before = folders();
        const auto boxesBefore = boxes.size();
        if (row.enabled == Click::none)
        {
            dialog.saveAsNew();
            dialog.overwrite();
        }
        else
        {
            (row.enabled == Click::saveNew ? dialog.saveNewButton : dialog.overwriteButton).triggerClick();
        }
        deliverPendingWork();
        const auto after = folders();

        std::vector<std::string> changed;
        for (const auto& [path, bytes] : after)
            if (before.count (path) == 0 || before.at (path) != bytes)
                changed.push_back (path);
        for (const auto& [path, bytes] : before)
            if (after.count (path) == 0)
                changed.push_back (path);

        if (row.writes.empty())
        {
            EXPECT_TRUE (changed.empty()) << changed.front();
            ASSERT_EQ (boxes.size(), boxesBefore + 2) << "both clicks are refused, and say why";
            for (auto box = boxes.begin() + (long) boxesBefore; box != boxes.end(); ++box)
                EXPECT_EQ (box->button, "OK") << box->message;
            EXPECT_TRUE (dialog.isVisible());
        }
        else
        {
            EXPECT_EQ (changed, std::vector<std::string>{row.writes});
            EXPECT_NE (after.count (row.writes) > 0 ? after.at (row.writes).find ("value=\"" + juce::String (gain, 1).toStdString() + "\"") : std::string::npos, std::string::npos);
            EXPECT_EQ (boxes.size(), boxesBefore) << (boxes.empty() ? "" : boxes.back().message);
            EXPECT_FALSE (dialog.isVisible());
            EXPECT_EQ (manager.getCurrentPreset().file.getFullPathName().toStdString(), row.writes);
        }
        dialog.setVisible (false);
    }
    sharedFolder.deleteRecursively();
    PresetDirectoryWatcher::getInstance()->update();
}
