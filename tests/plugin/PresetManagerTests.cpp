#include "dsp/BoundedXml.h"
#include "plugin/LoadPresetAction.h"
#include "plugin/PresetFile.h"
#include "plugin/PresetManager.h"
#include "plugin/TargetedUndoManager.h"
#include "plugin/UndoTransactionNames.h"

#include "HeldWatcherScans.h"
#include "PresetTestSupport.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using kelotest::HeldWatcherScans;
using kelotest::RecordingPresetListener;
using kelotest::TestProductProcessor;

namespace
{
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelotest::clearPresetFolders();
        shared = PresetManager::getSharedPresetDirectory();
        user = PresetManager::getUserPresetDirectory();
    }

    void TearDown() override
    {
        if (processor != nullptr)
            manager().removeListener (&listener);

        processor.reset();
        kelotest::pumpMessages (5);
    }

    /** A processor whose list holds what the folders hold: the manager does not list
        them itself, so a scan on the message thread brings the list up to date. */
    void start()
    {
        processor = kelotest::makeInitialisedProcessor();
        if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
            watcher->update();
        kelotest::pumpMessages (5);
        manager().addListener (&listener);
    }

    PresetManager& manager() { return *processor->presetManager; }

    // The gain in dB as the parameter holds it.
    void setGain (float decibels)
    {
        kelotest::setNormalised (*processor->gainParameter, processor->gainParameter->convertTo0to1 (decibels));
    }

    float gain() const { return processor->gainParameter->get(); }

    /** A scan on the message thread; also waits for what the watcher's own thread may
        have found first and posted. */
    void rescan (std::function<bool()> until = []
                 { return true; })
    {
        PresetDirectoryWatcher::getInstance()->update();
        kelotest::pumpMessages (5);
        EXPECT_TRUE (kelotest::pumpUntil (until));
    }

    /** Saves the processor's state with the given gain as a user preset, then moves the
        gain back to 0 dB, and returns the new entry. */
    PresetInfo saveWithGain (const juce::String& name, float decibels)
    {
        setGain (decibels);
        manager().savePreset (name);
        setGain (0.0f);
        return manager().findPreset (PresetManager::userGroup, name);
    }

    /** A valid preset file written straight to disk, through a partial file of our own
        that no list shows: a temporary file of JUCE's could be listed by a scan meanwhile. */
    static juce::File writePresetFile (const juce::File& file, float gainDecibels = 0.0f)
    {
        file.getParentDirectory().createDirectory();
        juce::XmlElement xml ("Kelo");
        xml.setAttribute ("pluginName", "Kelo Test");
        xml.setAttribute ("pluginVersion", "66816");
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", TestProductProcessor::gainId);
        param->setAttribute ("value", gainDecibels);
        EXPECT_NO_THROW (PresetFile::write (xml, file));
        return file;
    }

    juce::File shared, user;
    std::unique_ptr<TestProductProcessor> processor;
    RecordingPresetListener listener;
};
} // namespace

TEST_F (PresetManagerTest, FreshInstanceListsOnlyDefaultAsCurrentAndUnmodified)
{
    start();
    const auto presets = manager().getPresets();
    ASSERT_EQ (presets.size(), 1);
    const auto& d = presets.getReference (0);
    EXPECT_EQ (d.id, 1);
    EXPECT_EQ (d.group, "Factory Presets");
    EXPECT_EQ (d.name, "Default");
    EXPECT_TRUE (d.isBuiltIn);
    EXPECT_FALSE (d.isUserPreset);
    EXPECT_EQ (d.file, juce::File());
    EXPECT_EQ (manager().getCurrentPreset().id, 1);
    EXPECT_FALSE (manager().isModified());

    const PresetInfo none;
    EXPECT_EQ (none.id, 0);
    EXPECT_TRUE (none.isBuiltIn);
    EXPECT_EQ (manager().getPreset (4711).id, 0);
    EXPECT_EQ (manager().findPreset ({}, "nothing").id, 0);
}

TEST_F (PresetManagerTest, ListOrderGroupsAndIds)
{
    for (auto name : {"x10", "x2", "alpha", "Beta"})
        writePresetFile (user.getChildFile (juce::String (name) + ".Kelopr"));

    writePresetFile (shared.getChildFile ("Top.Kelopr"));
    writePresetFile (shared.getChildFile ("Vocals/Warm/Deep.Kelopr"));
    writePresetFile (shared.getChildFile ("vocals/Air.Kelopr"));
    writePresetFile (shared.getChildFile ("Vocals/Warm/Bright.Kelopr"));

    start();
    const auto presets = manager().getPresets();

    EXPECT_EQ (kelotest::namesOf (presets),
               juce::StringArray ({"Default", "alpha", "Beta", "x2", "x10", "Top", "Air", "Bright", "Deep"}));

    const juce::StringArray groups{"Factory Presets", "User Presets", "User Presets", "User Presets", "User Presets",
                                   ".", "vocals", "Vocals/Warm", "Vocals/Warm"};
    std::set<int> ids;

    for (int i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets.getReference (i);
        SCOPED_TRACE (p.name.toStdString());
        EXPECT_EQ (p.group, groups[i]);
        EXPECT_EQ (p.isUserPreset, i >= 1 && i <= 4);
        EXPECT_EQ (p.isBuiltIn, i == 0);
        EXPECT_TRUE (i == 0 ? p.id == 1 : p.id >= 1000 && p.id < 1000 + presets.size() - 1);
        ids.insert (p.id);
    }

    EXPECT_EQ ((int) ids.size(), presets.size());

    // Names and groups are found ignoring case; an empty group matches any group.
    EXPECT_EQ (manager().findPreset ("user presets", "X10").name, "x10");
    EXPECT_EQ (manager().findPreset ({}, "deep").group, "Vocals/Warm");
    EXPECT_EQ (manager().findPreset ("Vocals", "Deep").id, 0);
    EXPECT_EQ (manager().getPreset (presets[3].id).name, "x2");
}

// Every name a preset may have, typed or on disk: shaped like a temporary file, long,
// or (a file another program named) with bytes that are no UTF-8, in the user folder or
// as a shared group. Each is listed, with the code points a state cannot hold shown as
// U+FFFD, selected, saved over in its own file, and a host's state naming it loads whole
// into a second instance with that preset current. Bytes JUCE's strings cannot carry
// keep their file out of the list.
TEST_F (PresetManagerTest, EveryNameIsListedSelectedSavedAndComesBackInASecondInstance)
{
    const auto fffd = juce::String::charToString (PresetManager::replacementCharacter);
    auto repeated = [] (const char* utf8, int times)
    { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };

    struct Case
    {
        std::string bytes;   // the file's name without its extension, or the typed name
        bool typed;          // saved through the manager, else written to disk
        juce::String group;  // where it is listed
        juce::String listed; // its name in the list; empty: not listed
    };
    const juce::String users = PresetManager::userGroup;
    const Case cases[]{
        {"Bass_temp1", true, users, "Bass_temp1"},
        {"Keys_temp10", true, users, "Keys_temp10"},
        {"Old_temp2023", true, users, "Old_temp2023"},
        {"Drums_tempfade", true, users, "Drums_tempfade"},
        {"Vox_tempbeef", true, users, "Vox_tempbeef"},
        {"FX_tempdecade", true, users, "FX_tempdecade"},
        {"Mix_temp1", false, users, "Mix_temp1"}, // saved by an earlier release
        {repeated ("a", 80).toStdString(), true, users, repeated ("a", 80)},
        {repeated ("\xf0\x9f\x8e\xa4", 60).toStdString(), true, users, repeated ("\xf0\x9f\x8e\xa4", 60)},
        {"Surrogate \xed\xa0\x80", false, users, "Surrogate " + fffd},
        {"Past \xf4\x90\x80\x80 end", false, users, "Past " + fffd + " end"},
        {"Grp \xed\xbf\xbf/Inside", false, "Grp " + fffd, "Inside"},
        {"Stray \x80", false, users, {}},
        {"Cut \xe2\x82", false, users, {}},
        {"Overlong \xc0\xae", false, users, {}},
    };

    auto fileOf = [&] (const Case& c)
    {
        const auto folder = c.group == users ? user : shared;
        return folder.getFullPathName().toStdString() + "/" + c.bytes + ".Kelopr";
    };

    // What lies on disk before the plug-in starts, written byte for byte.
    float gainDb = 1.0f;
    std::map<std::string, float> gains;
    for (const auto& c : cases)
    {
        if (c.typed)
            continue;
        const auto path = fileOf (c);
        ::mkdir (path.substr (0, path.rfind ('/')).c_str(), 0755);
        const auto text = "<Kelo pluginName=\"Kelo Test\" pluginVersion=\"66816\"><PARAM id=\"test_gain\" value=\"" + std::to_string (gainDb) + "\"/></Kelo>";
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0) << path;
        ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
        ::close (fd);
        gains[c.bytes] = gainDb;
        gainDb += 1.0f;
    }

    start();
    for (const auto& c : cases)
        if (c.typed)
        {
            saveWithGain (juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size()), gainDb);
            gains[c.bytes] = gainDb;
            gainDb += 1.0f;
        }

    rescan();
    auto listed = manager().getPresets();
    EXPECT_EQ (listed.size(), 1 + 12);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.listed.isEmpty() ? juce::String ("unlisted") : c.listed);
        if (c.listed.isEmpty())
        {
            for (const auto& p : listed)
                EXPECT_NE (p.file.getFullPathName().toStdString(), fileOf (c));
            continue;
        }

        const auto entry = manager().findPreset (c.group, c.listed);
        ASSERT_NE (entry.id, 0);
        EXPECT_EQ (entry.name, c.listed);
        EXPECT_EQ (entry.group, c.group);
        EXPECT_EQ (entry.file.getFullPathName().toStdString(), fileOf (c)) << "the real file, byte for byte";

        setGain (-20.0f);
        manager().setCurrentPreset (entry.id);
        EXPECT_FLOAT_EQ (gain(), gains[c.bytes]);

        // Saved again under the name the list shows: into its own file.
        if (c.group == users)
        {
            manager().savePreset (c.listed);
            EXPECT_EQ (manager().getCurrentPreset().file, entry.file);
        }

        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        const auto second = kelotest::makeInitialisedProcessor();
        EXPECT_TRUE (second->loadStateChunk (chunk.getData(), (int) chunk.getSize()));
        EXPECT_FLOAT_EQ (second->gainParameter->get(), gains[c.bytes]);
        EXPECT_EQ (second->presetManager->getCurrentPreset().name, c.listed);
        EXPECT_EQ (second->presetManager->getCurrentPreset().file, entry.file);
    }

    EXPECT_EQ (manager().getPresets().size(), listed.size()) << "no save made a file of its own";
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFiles), 14);
}

TEST_F (PresetManagerTest, SaveAddsAUserPresetAndOverwriteKeepsItsEntryAndFile)
{
    start();
    const auto take10 = saveWithGain ("Take 10", 6.0f);
    ASSERT_NE (take10.id, 0);
    EXPECT_TRUE (take10.isUserPreset);
    EXPECT_FALSE (take10.isBuiltIn);
    EXPECT_EQ (take10.file, user.getChildFile ("Take 10.Kelopr"));
    EXPECT_TRUE (take10.file.existsAsFile());
    EXPECT_EQ (listener.listChanges, 1);
    ASSERT_FALSE (listener.current.empty());
    EXPECT_EQ (listener.current.back().id, take10.id);
    EXPECT_EQ (listener.modified, std::vector<bool>{false});

    saveWithGain ("take 2", 3.0f);
    EXPECT_EQ (kelotest::namesOf (manager().getPresets()), juce::StringArray ({"Default", "take 2", "Take 10"}));

    // Another case of an existing name overwrites that preset's own file.
    setGain (-5.0f);
    manager().savePreset ("TAKE 10");
    const auto after = manager().getPresets();
    EXPECT_EQ (after.size(), 3);
    EXPECT_EQ (manager().getCurrentPreset().id, take10.id);
    EXPECT_EQ (manager().getCurrentPreset().name, "Take 10");
    EXPECT_FALSE (user.getChildFile ("TAKE 10.Kelopr").exists());
    EXPECT_TRUE (take10.file.loadFileAsString().contains ("value=\"-5.0\""));

    // When the watcher reports the saved files, nothing is listed twice.
    rescan();
    EXPECT_EQ (manager().getPresets().size(), 3);
}

TEST_F (PresetManagerTest, TheExactNameWinsOnSaveLoadAndRestore)
{
    // Two files whose names differ only in case, which Linux allows.
    const auto upper = writePresetFile (user.getChildFile ("A.Kelopr"), 3.0f);
    const auto lower = writePresetFile (user.getChildFile ("a.Kelopr"), -3.0f);
    start();
    juce::MemoryBlock upperBefore;
    ASSERT_TRUE (upper.loadFileAsData (upperBefore));

    for (const auto& [name, file, decibels] : {std::tuple{"a", lower, -3.0f}, std::tuple{"A", upper, 3.0f}})
    {
        SCOPED_TRACE (name);
        const auto entry = manager().findPreset (PresetManager::userGroup, name);
        EXPECT_EQ (entry.file, file);
        manager().setCurrentPreset (entry.id);
        EXPECT_FLOAT_EQ (gain(), decibels);
    }

    setGain (6.0f);
    manager().savePreset ("a");
    EXPECT_TRUE (lower.loadFileAsString().contains ("value=\"6.0\""));
    EXPECT_EQ (manager().getCurrentPreset().file, lower);

    // A file of exactly that name not listed yet still goes before a listed one that
    // differs in case, for a save and for a restore.
    const auto unlisted = writePresetFile (user.getChildFile ("b.Kelopr"), -1.0f);
    const auto listedB = writePresetFile (user.getChildFile ("B.Kelopr"), 1.0f);
    rescan ([&]
            { return manager().findPreset ({}, "B").id != 0; });
    ASSERT_TRUE (unlisted.deleteFile());
    rescan ([&]
            { return manager().findPreset ({}, "b").file != unlisted; });
    writePresetFile (unlisted, -1.0f);
    juce::MemoryBlock listedBefore;
    ASSERT_TRUE (listedB.loadFileAsData (listedBefore));

    // A state as earlier releases wrote it, which names its preset by group and name alone.
    auto state = processor->getStateAsXml (false);
    auto* preset = state->getChildByName ("PRESET");
    ASSERT_NE (preset, nullptr);
    preset->removeAttribute ("folder");
    preset->removeAttribute ("file");
    preset->setAttribute ("group", PresetManager::userGroup);
    preset->setAttribute ("name", "b");
    processor->setStateFromXml (*state, false);
    EXPECT_EQ (manager().getCurrentPreset().file, unlisted);

    setGain (2.0f);
    manager().savePreset ("b");
    EXPECT_TRUE (unlisted.loadFileAsString().contains ("value=\"2.0\""));

    // No exact match: the name that differs in case keeps its own file, as before.
    ASSERT_TRUE (unlisted.deleteFile());
    rescan ([&]
            { return manager().findPreset ({}, "b").file == listedB; });
    preset->setAttribute ("name", "b");
    processor->setStateFromXml (*state, false);
    EXPECT_EQ (manager().getCurrentPreset().file, listedB);

    juce::MemoryBlock upperAfter, listedAfter;
    ASSERT_TRUE (upper.loadFileAsData (upperAfter));
    ASSERT_TRUE (listedB.loadFileAsData (listedAfter));
    EXPECT_EQ (upperAfter, upperBefore) << "A.Kelopr byte-identical";
    EXPECT_EQ (listedAfter, listedBefore) << "B.Kelopr byte-identical";
    EXPECT_FALSE (unlisted.exists());
}

TEST_F (PresetManagerTest, PresetFileFormat)
{
    start();
    kelotest::setNormalised (*processor->modeParameter, processor->modeParameter->convertTo0to1 (2.0f));
    const auto info = saveWithGain ("Format", 1.5f);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (info.file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kelo "));
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);
    EXPECT_FALSE (text.containsIgnoreCase ("<PRESET"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Kelo");
    EXPECT_EQ (xml->getStringAttribute ("pluginName"), "Kelo Test");
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "66816");

    juce::StringArray ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (param->getStringAttribute ("id"));
    ids.sort (false);
    EXPECT_EQ (ids.joinIntoString (","), "globalEnable,mode,test_gain,test_switch") << "not the unsaved one, not the host's bypass";
    EXPECT_EQ (xml->getChildByAttribute ("id", "mode")->getStringAttribute ("value"), "MEGA");
    EXPECT_EQ (xml->getChildByAttribute ("id", "test_gain")->getStringAttribute ("value"), "1.5");

    // JUCE's default text format throughout: declaration, lines wrapped at 60 columns, CR LF.
    EXPECT_EQ (text, xml->toString());
}

TEST_F (PresetManagerTest, ModifiedFlagFollowsStoredParametersOnce)
{
    start();
    const auto info = saveWithGain ("Base", 6.0f);
    manager().setCurrentPreset (info.id);
    kelotest::deliverPendingWork();
    listener.modified.clear();

    const auto reference = static_cast<juce::AudioProcessorParameter*> (processor->gainParameter)->getValue();
    kelotest::setNormalised (*processor->gainParameter, reference + 0.5e-5f);
    kelotest::setNormalised (*processor->unsavedParameter, 0.9f);
    kelotest::deliverPendingWork();
    EXPECT_FALSE (manager().isModified()) << "within 1e-5, or a parameter presets do not store";
    EXPECT_TRUE (listener.modified.empty());

    kelotest::setNormalised (*processor->gainParameter, reference + 2.0e-5f);
    EXPECT_TRUE (manager().isModified());
    kelotest::setNormalised (*processor->gainParameter, 0.1f);
    kelotest::setNormalised (*processor->switchParameter, 1.0f);
    kelotest::deliverPendingWork();
    EXPECT_EQ (listener.modified, std::vector<bool>{true}) << "one notification per load";

    // A notification still queued from before a load does not outlive the load.
    manager().setCurrentPreset (info.id);
    kelotest::setNormalised (*processor->gainParameter, 0.9f);
    manager().setCurrentPreset (info.id);
    kelotest::deliverPendingWork();
    EXPECT_FALSE (manager().isModified());
    EXPECT_FALSE (listener.modified.back());
}

// A switch or choice moved by a host to a value between its steps plays the step it
// rounds to: only a move to another step than the preset's marks it modified.
TEST_F (PresetManagerTest, ASwitchOrChoiceBetweenStepsIsModifiedOnlyWhenItPlaysAnotherStep)
{
    start();
    const struct
    {
        juce::AudioProcessorParameter* parameter;
        float stored;
        float value;
        bool modified;
    } cases[]{
        {processor->switchParameter, 0.0f, 0.3f, false},
        {processor->switchParameter, 0.0f, 0.49f, false},
        {processor->switchParameter, 0.0f, 0.5f, true},
        {processor->switchParameter, 1.0f, 0.7f, false},
        {processor->switchParameter, 1.0f, 0.2f, true},
        {processor->modeParameter, 0.5f, 0.3f, false},
        {processor->modeParameter, 0.5f, 0.74f, false},
        {processor->modeParameter, 0.5f, 0.76f, true},
        {processor->modeParameter, 0.5f, 0.2f, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter->getName (32) + " " + juce::String (c.stored) + " -> " + juce::String (c.value));
        kelotest::setNormalised (*c.parameter, c.stored); // 0.5: WARM, the middle of three modes
        manager().savePreset ("Steps");
        manager().setCurrentPreset (manager().getCurrentPreset().id);
        ASSERT_FALSE (manager().isModified());
        kelotest::setNormalised (*c.parameter, c.value);
        EXPECT_EQ (manager().isModified(), c.modified);
    }
}

TEST_F (PresetManagerTest, LoadingAppliesPresetsAndDefaultResetsToDefaults)
{
    start();
    const auto warm = saveWithGain ("Warm", 6.0f);
    kelotest::setNormalised (*processor->switchParameter, 1.0f);
    kelotest::setNormalised (*processor->unsavedParameter, 0.75f);

    manager().setCurrentPreset (warm.id);
    EXPECT_FLOAT_EQ (gain(), 6.0f);
    EXPECT_EQ (manager().getCurrentPreset().id, warm.id);
    EXPECT_FALSE (manager().isModified());
    EXPECT_EQ (listener.current.back().id, warm.id);
    EXPECT_FLOAT_EQ (processor->unsavedParameter->get(), 0.75f) << "not loaded from presets";

    manager().setCurrentPreset (PresetManager::defaultPresetId);
    EXPECT_FLOAT_EQ (gain(), 0.0f);
    EXPECT_FALSE (processor->switchParameter->get());
    EXPECT_FLOAT_EQ (processor->unsavedParameter->get(), 0.75f);
    EXPECT_EQ (manager().getCurrentPreset().name, "Default");

    // The defaults are now the reference.
    kelotest::setNormalised (*processor->gainParameter, static_cast<juce::AudioProcessorParameter*> (processor->gainParameter)->getDefaultValue());
    EXPECT_FALSE (manager().isModified());
}

TEST_F (PresetManagerTest, SaveKeepsTheReferenceOfTheLastLoad)
{
    start();
    const auto a = saveWithGain ("A", 6.0f);
    manager().setCurrentPreset (a.id);
    setGain (3.0f);
    EXPECT_TRUE (manager().isModified());

    manager().savePreset ("B");
    EXPECT_FALSE (manager().isModified());
    EXPECT_EQ (manager().getCurrentPreset().name, "B");

    setGain (6.0f); // the value A gave: no change as far as the flag knows
    EXPECT_FALSE (manager().isModified());
    setGain (3.0f);
    EXPECT_TRUE (manager().isModified());
}

TEST_F (PresetManagerTest, BadOrVanishedFilesFailWithTheParseErrorAndChangeNothing)
{
    start();
    const auto good = saveWithGain ("Good", 6.0f);
    manager().setCurrentPreset (good.id);
    setGain (2.0f);

    struct Case
    {
        const char* name;
        const char* text; // null: the file is deleted after listing
        const char* cause;
    };

    const Case cases[]{{"Truncated", "<?xml version=\"1.0\"?>\r\n<Kelo pluginVersion=\"66816\"><PARAM id=\"test_gain\" val", "attribute without a value at byte 76"},
                       {"Empty", "", "the file is empty"},
                       {"Binary", "\x01\x02\x03 not xml", "text before the root element at byte 0"},
                       {"Processing instruction", "<Kelo><?xml?>A", "processing instruction at byte 6"},
                       {"Refused", "<Kelo><PARAM id=\"test_gain\" value=\"x\"/></Kelo>", "\"test_gain\" has the unusable value \"x\""},
                       {"Surrogate reference", "<Kelo><PARAM id=\"test_gain\" value=\"1\"/><PRESET group=\"U\" name=\"&#55296;\"/></Kelo>", "malformed character reference at byte 63"},
                       {"Vanished", nullptr, "the file does not exist"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = user.getChildFile (juce::String (c.name) + ".Kelopr");
        file.replaceWithText (c.text == nullptr ? "<Kelo/>" : c.text);
        rescan ([&]
                { return manager().findPreset ({}, c.name).id != 0; });
        const auto entry = manager().findPreset ({}, c.name);
        ASSERT_NE (entry.id, 0);

        if (c.text == nullptr)
            file.deleteFile(); // the list still has it: the watcher has not looked yet

        const auto expected = "Error when parsing '" + file.getFullPathName() + "': " + c.cause;

        try
        {
            manager().setCurrentPreset (entry.id);
            ADD_FAILURE() << "no exception";
        }
        catch (const PresetException& e)
        {
            EXPECT_EQ (e.getMessage(), expected);
            EXPECT_STREQ (e.what(), expected.toRawUTF8());
        }

        EXPECT_FLOAT_EQ (gain(), 2.0f);
        EXPECT_EQ (manager().getCurrentPreset().id, good.id);
        EXPECT_TRUE (manager().isModified());

        // Through the editor's undo manager the failure is reported, not thrown, and leaves no step.
        TargetedUndoManager undo (processor.get());
        undo.beginNewTransaction (UndoTransactionNames::named (UndoTransactionNames::selectPreset, c.name));
        EXPECT_FALSE (undo.perform (new LoadPresetAction (processor.get(), entry.id)));
        EXPECT_FALSE (undo.canUndo());
        EXPECT_EQ (listener.errors.size(), 1);
        EXPECT_EQ (listener.errors[0], expected);
        listener.errors.clear();
        EXPECT_FLOAT_EQ (gain(), 2.0f);
        EXPECT_EQ (manager().getCurrentPreset().id, good.id);

        file.deleteFile();
    }

    // A document of another kind would reset everything it does not name: refused as well.
    const auto other = writePresetFile (user.getChildFile ("Other.Kelopr"));
    other.replaceWithText ("<?xml version=\"1.0\"?>\r\n<Something/>\r\n");
    rescan ([&]
            { return manager().findPreset ({}, "Other").id != 0; });
    EXPECT_THROW (manager().setCurrentPreset (manager().findPreset ({}, "Other").id), PresetException);
    EXPECT_FLOAT_EQ (gain(), 2.0f);

    // Still loading normally afterwards: the flag is not stuck.
    setGain (2.5f);
    EXPECT_TRUE (manager().isModified());
}

// A preset whose state the processor refuses only when applying it (its check passed),
// at once or behind the fade: reported as a failed load, and the preset before stays
// current, as modified as it was.
TEST_F (PresetManagerTest, APresetRefusedWhenAppliedIsReportedAndNotMadeCurrent)
{
    start();
    const auto good = saveWithGain ("Good", 6.0f);
    const auto other = saveWithGain ("Other", 3.0f);
    manager().setCurrentPreset (good.id);
    setGain (2.0f);
    processor->refuseCheckedStates = true;
    const auto expected = "Error when parsing '" + other.file.getFullPathName() + "': the plug-in refused the preset";

    for (const bool fade : {false, true})
    {
        SCOPED_TRACE (fade ? "faded" : "at once");
        manager().setLoadWithFade (fade);
        TargetedUndoManager undo (processor.get());
        undo.beginNewTransaction (UndoTransactionNames::named (UndoTransactionNames::selectPreset, "Other"));
        undo.perform (new LoadPresetAction (processor.get(), other.id));
        kelotest::deliverPendingWork();

        EXPECT_EQ (listener.errors, juce::StringArray (expected));
        listener.errors.clear();
        EXPECT_FLOAT_EQ (gain(), 2.0f);
        EXPECT_EQ (manager().getCurrentPreset().id, good.id);
        ASSERT_FALSE (listener.current.empty());
        EXPECT_EQ (listener.current.back().id, good.id);
        EXPECT_TRUE (manager().isModified());
    }
}

TEST_F (PresetManagerTest, FilesThatAreNoPresetsAreRefusedWithTheirCauseBeforeAnythingIsRead)
{
    start();
    const auto good = saveWithGain ("Good", 2.0f);
    manager().setCurrentPreset (good.id);

    // A FIFO would block the reader until a writer came; a huge file would stall it.
    const auto fifo = user.getChildFile ("Fifo.Kelopr");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto large = writePresetFile (user.getChildFile ("Large.Kelopr"));
    {
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
        out.writeRepeatedByte (' ', (size_t) PresetFile::maximumBytes + 1);
    }
    const auto dangling = user.getChildFile ("Dangling.Kelopr");
    ASSERT_TRUE (user.getChildFile ("missing-target").createSymbolicLink (dangling, true));

    struct Case
    {
        juce::File file;
        juce::String cause;
    };
    const Case cases[]{{fifo, "not a regular file"},
                       {large, "too large (" + juce::String (large.getSize()) + " bytes; a preset has at most 1048576)"},
                       {dangling, "dangling link (its target does not exist)"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        rescan ([&]
                { return manager().findPreset ({}, c.file.getFileNameWithoutExtension()).id != 0; });
        const auto entry = manager().findPreset ({}, c.file.getFileNameWithoutExtension());
        ASSERT_NE (entry.id, 0);
        try
        {
            manager().setCurrentPreset (entry.id);
            ADD_FAILURE() << "no exception";
        }
        catch (const PresetException& e)
        {
            EXPECT_EQ (e.getMessage(), "Error when parsing '" + c.file.getFullPathName() + "': " + c.cause);
        }
        EXPECT_FLOAT_EQ (gain(), 2.0f);
        EXPECT_EQ (manager().getCurrentPreset().id, good.id);
    }
    fifo.deleteFile();
    dangling.deleteFile();
}

TEST_F (PresetManagerTest, UnknownIdsFailWithInvalidPresetId)
{
    start();

    for (auto call : {+[] (PresetManager& m)
                      { m.setCurrentPreset (4711); },
                      +[] (PresetManager& m)
                      { m.setCurrentPresetWithoutChangingParameters (4711, false); }})
    {
        try
        {
            call (manager());
            ADD_FAILURE() << "no exception";
        }
        catch (const PresetException& e)
        {
            EXPECT_EQ (e.getMessage(), "Invalid preset id");
        }
    }

    EXPECT_EQ (manager().getCurrentPreset().id, 1);
}

TEST_F (PresetManagerTest, NamesThatCannotBePresetFilesAreRefusedByTheManager)
{
    start();
    const juce::String illegal = "Preset name cannot contain any of the following characters:\n\"#@,;:<>*^|?\\/";

    const std::pair<const char*, juce::String> cases[]{
        {"", "Preset name cannot be empty"},
        {"   ", "Preset name cannot be empty"},
        {"../escape", illegal},
        {"a/b", illegal},
        {"a\\b", illegal},
        {"what?", illegal},
        {"x:y", illegal},
        {"\"quoted\"", illegal},
        {".hidden", "Preset name cannot start with '.' or '~'"},
        {"..", "Preset name cannot start with '.' or '~'"},
        {"~home", "Preset name cannot start with '.' or '~'"},
        {"tab\there", "Preset name cannot contain control characters"},
        {"line\nbreak", "Preset name cannot contain control characters"},
    };

    for (const auto& [name, message] : cases)
    {
        SCOPED_TRACE (juce::String (name).toStdString());
        EXPECT_EQ (PresetManager::checkPresetName (name), message);

        try
        {
            manager().savePreset (name);
            ADD_FAILURE() << "saved";
        }
        catch (const PresetException& e)
        {
            EXPECT_EQ (e.getMessage(), message);
        }

        EXPECT_THROW (PresetManager::getUserPresetFile (name), PresetException);
    }

    EXPECT_EQ (manager().getPresets().size(), 1);
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (user.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0);

    // A surrogate, which no key gives but broken text may: a state could not store it.
    for (const auto* tail : {"\xed\xa0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80"})
    {
        const auto name = "Vox" + juce::String (juce::CharPointer_UTF8 (tail));
        EXPECT_EQ (PresetManager::checkPresetName (name), "Preset name cannot contain characters outside Unicode (such as surrogates)");
        EXPECT_THROW (manager().savePreset (name), PresetException);
    }

    for (auto fine : {"Lead Vox 2", "a.b", "\xc3\x9cml\xc3\xa4ut & co", " spaced", "Vox_temp", "Vox_tempo", "Late_temp2f30a616", "Vox_tempa", "\xef\xbf\xbd\xef\xbf\xbe"})
    {
        const auto name = juce::String::fromUTF8 (fine);
        EXPECT_EQ (PresetManager::checkPresetName (name), "") << fine;
        EXPECT_EQ (PresetManager::getUserPresetFile (name), user.getChildFile (name + ".Kelopr"));
    }

    // Names too long for a file name (255 bytes, with the extension and the suffix of the
    // file being written) are refused with their own reason; the longest allowed save.
    auto repeated = [] (const char* utf8, int times)
    { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };
    const std::pair<juce::String, juce::String> lengths[]{
        {repeated ("a", 80), ""},
        {repeated ("\xe2\x82\xac", 80), ""},     // 240 bytes
        {repeated ("\xf0\x9f\x8e\xa4", 60), ""}, // 240 bytes
        {repeated ("a", 81), "Preset name cannot be longer than 80 characters"},
        {repeated ("a", 300), "Preset name cannot be longer than 80 characters"},
        {repeated ("\xf0\x9f\x8e\xa4", 61), "Preset name is too long for a file name"}, // 244 bytes
    };

    for (const auto& [name, message] : lengths)
    {
        SCOPED_TRACE (name.length());
        EXPECT_EQ (PresetManager::checkPresetName (name), message);

        if (message.isEmpty())
        {
            manager().savePreset (name);
            EXPECT_TRUE (user.getChildFile (name + ".Kelopr").existsAsFile());
            continue;
        }

        try
        {
            manager().savePreset (name);
            ADD_FAILURE() << "saved";
        }
        catch (const PresetException& e)
        {
            EXPECT_EQ (e.getMessage(), message);
        }
    }

    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
}

TEST_F (PresetManagerTest, FailedWriteLeavesListAndCurrentPresetAlone)
{
    start();
    const auto blocked = user.getChildFile ("Blocked.Kelopr");
    // A folder where the file should go, made after the choice (before it, the name is refused).
    PresetDirectoryWatcher::setTestHook ([&blocked] (const char* point)
                                         {
        if (juce::String (point) == "writing")
            blocked.getChildFile ("inside").create(); });

    try
    {
        manager().savePreset ("Blocked");
        ADD_FAILURE() << "saved";
    }
    catch (const PresetException& e)
    {
        EXPECT_EQ (e.getMessage(), "Couldn't write to file '" + blocked.getFullPathName() + "': a folder has that name");
    }
    PresetDirectoryWatcher::setTestHook ({});
    ASSERT_TRUE (blocked.isDirectory());

    EXPECT_EQ (manager().getPresets().size(), 1);
    EXPECT_EQ (manager().getCurrentPreset().id, 1);
    EXPECT_TRUE (listener.current.empty());
    EXPECT_EQ (listener.listChanges, 0);
}

TEST_F (PresetManagerTest, UndoOfALoadRestoresStatePresetAndFlag)
{
    start();
    const auto a = saveWithGain ("A", -3.0f);
    const auto b = saveWithGain ("B", 9.0f);
    manager().setCurrentPreset (a.id);
    setGain (1.0f); // A, modified

    TargetedUndoManager undo (processor.get());
    undo.beginNewTransaction (UndoTransactionNames::named (UndoTransactionNames::selectPreset, "B"));
    ASSERT_TRUE (undo.perform (new LoadPresetAction (processor.get(), b.id)));
    EXPECT_EQ (undo.getUndoDescription(), "Select preset B");
    EXPECT_FLOAT_EQ (gain(), 9.0f);
    EXPECT_EQ (manager().getCurrentPreset().id, b.id);
    EXPECT_FALSE (manager().isModified());

    listener.modified.clear();
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (gain(), 1.0f);
    EXPECT_EQ (manager().getCurrentPreset().id, a.id);
    EXPECT_TRUE (manager().isModified());
    kelotest::deliverPendingWork();
    ASSERT_FALSE (listener.modified.empty());
    EXPECT_TRUE (listener.modified.back());

    ASSERT_TRUE (undo.redo());
    EXPECT_FLOAT_EQ (gain(), 9.0f);
    EXPECT_EQ (manager().getCurrentPreset().id, b.id);

    // The preset to go back to has vanished: undo reports it and leaves B's state whole.
    ASSERT_TRUE (a.file.deleteFile());
    rescan ([&]
            { return manager().getPreset (a.id).id == 0; });
    ASSERT_EQ (manager().getPreset (a.id).id, 0);
    setGain (4.0f);
    undo.undo();
    EXPECT_FLOAT_EQ (gain(), 4.0f);
    EXPECT_EQ (manager().getCurrentPreset().id, b.id);
    EXPECT_EQ (listener.errors, juce::StringArray ("Invalid preset id"));
}

TEST_F (PresetManagerTest, DeletingTheCurrentPresetsFileKeepsItCurrent)
{
    start();
    const auto gone = saveWithGain ("Gone", 2.0f);
    manager().setCurrentPreset (gone.id);
    ASSERT_TRUE (gone.file.deleteFile());
    rescan ([&]
            { return manager().getPreset (gone.id).id == 0; });

    EXPECT_EQ (manager().getPreset (gone.id).id, 0);
    EXPECT_EQ (manager().getCurrentPreset().id, gone.id);
    EXPECT_GE (listener.listChanges, 2);
}

TEST_F (PresetManagerTest, HostStateRestoreMarksThePresetAndPostsFromOtherThreads)
{
    start();
    const auto p = saveWithGain ("Stored", 5.0f);
    manager().setCurrentPreset (p.id);
    setGain (7.0f);
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);

    manager().setCurrentPreset (PresetManager::defaultPresetId);
    kelotest::pumpMessages (5);
    listener.current.clear();

    std::thread host ([&]
                      { processor->setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    host.join();
    EXPECT_EQ (manager().getCurrentPreset().id, p.id);
    EXPECT_TRUE (manager().isModified());
    EXPECT_FLOAT_EQ (gain(), 7.0f);
    EXPECT_TRUE (listener.current.empty()) << "views hear of it on the message thread";

    ASSERT_TRUE (kelotest::pumpUntil ([&]
                                      { return !listener.current.empty(); }));
    EXPECT_EQ (listener.current.back().id, p.id);
}

TEST_F (PresetManagerTest, ListAndCurrentPresetAreSafeToReadWhileTheyChange)
{
    start();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};

    std::thread host ([&]
                      {
                          juce::MemoryBlock chunk;

                          while (! stop)
                          {
                              processor->getStateInformation (chunk);
                              manager().findPreset ({}, "Busy 3");
                              manager().getPresets();
                              ++reads;
                          } });

    // Each change waits for a read begun after the one before, so that the reads and the
    // changes overlap however the threads are scheduled.
    bool overlapped = true;
    for (int i = 0; i < 20 && overlapped; ++i)
    {
        const auto readsBefore = reads.load();
        overlapped = kelotest::waitUntil ([&]
                                          { return reads.load() > readsBefore + 1; });
        manager().savePreset ("Busy " + juce::String (i % 5));
        manager().setCurrentPreset (PresetManager::defaultPresetId);
        PresetDirectoryWatcher::getInstance()->update();
    }

    stop = true;
    host.join();
    ASSERT_TRUE (overlapped) << "the reader never had a turn";
    EXPECT_EQ (manager().getPresets().size(), 6);
}

TEST_F (PresetManagerTest, WithoutAPresetFolderThePluginWorksWithoutTheWatcher)
{
    delete PresetDirectoryWatcher::getInstanceWithoutCreating();
    const auto product = user.getParentDirectory();
    ASSERT_TRUE (product.deleteRecursively());
    ASSERT_TRUE (product.replaceWithText ("a file where the folder should be"));

    start();
    EXPECT_EQ (PresetDirectoryWatcher::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (kelotest::namesOf (manager().getPresets()), juce::StringArray ("Default"));

    setGain (3.0f);
    EXPECT_TRUE (manager().isModified());

    try
    {
        manager().savePreset ("Nowhere");
        ADD_FAILURE() << "saved";
    }
    catch (const PresetException& e)
    {
        const auto prefix = "Failed to create preset directory '" + user.getFullPathName() + "' : ";
        EXPECT_TRUE (e.getMessage().startsWith (prefix)) << e.what();
        EXPECT_GT (e.getMessage().length(), prefix.length());
    }

    manager().removeListener (&listener);
    processor.reset();
    EXPECT_EQ (PresetDirectoryWatcher::getInstanceWithoutCreating(), nullptr) << "the destructor creates none";

    ASSERT_TRUE (product.deleteFile());
    EXPECT_NE (PresetDirectoryWatcher::getInstance(), nullptr) << "the next attempt succeeds";
}

TEST_F (PresetManagerTest, LargeFoldersArriveWholeAndInOrderAsTheyChange)
{
    // Natural order by hand: "Take 9" before "Take 10", and "Take 3" before "Take 3 b".
    auto take = [] (int n, bool second)
    { return "Take " + juce::String (n) + (second ? " b" : ""); };

    for (int n = 1; n <= 400; ++n)
        writePresetFile (user.getChildFile (take (n, false) + ".Kelopr"));

    start();
    ASSERT_EQ (manager().getPresets().size(), 401);

    // A second batch that falls between the first's entries, while some of those vanish.
    for (int n = 1; n <= 400; ++n)
    {
        writePresetFile (user.getChildFile (take (n, true) + ".Kelopr"));
        if (n % 7 == 0)
            ASSERT_TRUE (user.getChildFile (take (n, false) + ".Kelopr").deleteFile());
    }
    rescan();

    juce::StringArray expected{"Default"};
    for (int n = 1; n <= 400; ++n)
    {
        if (n % 7 != 0)
            expected.add (take (n, false));
        expected.add (take (n, true));
    }

    const auto presets = manager().getPresets();
    EXPECT_EQ (kelotest::namesOf (presets), expected);

    std::set<int> ids;
    for (const auto& p : presets)
        ids.insert (p.id);
    EXPECT_EQ ((int) ids.size(), presets.size()) << "every entry keeps an id of its own";
}

TEST_F (PresetManagerTest, ASessionsPresetIsFoundBeforeTheFirstListingArrives)
{
    start();
    const auto file = writePresetFile (user.getChildFile ("Late.Kelopr"), 4.0f);
    const auto factory = writePresetFile (shared.getChildFile ("Vocals/Warm.Kelopr"));
    writePresetFile (user.getParentDirectory().getChildFile ("Outside.Kelopr"));
    writePresetFile (user.getChildFile (".Late_temp2f30a616.Kelopr")); // named as JUCE's file being written
    const auto tempLooking = writePresetFile (user.getChildFile ("Late_temp2f30a616.Kelopr"));
    // Named by another program with a surrogate's bytes, listed as "Late\ufffd".
    const auto surrogate = writePresetFile (user.getChildFile (juce::String::fromUTF8 ("Late\xed\xa0\x80.Kelopr")));
    const auto backslash = writePresetFile (user.getChildFile ("A\\B.Kelopr"));
    const auto cleanedGroup = writePresetFile (shared.getChildFile (juce::String::fromUTF8 ("G\xed\xa0\x80/In.Kelopr")));
    ASSERT_EQ (manager().findPreset ({}, "Late").id, 0) << "not listed yet";

    // What a saved session may name, hostile names among them: only a file that group and
    // name lead to inside the preset folders becomes an entry.
    const struct
    {
        const char* group;
        const char* name;
        juce::File expected;
    } cases[]{
        {"User Presets", "Late", file},
        {"Vocals", "Warm", factory},
        {"User Presets", "Missing", {}},
        {"User Presets", ".Late_temp2f30a616", {}},
        {"User Presets", "Late_temp2f30a616", tempLooking},
        {"User Presets", "Late\xef\xbf\xbd", surrogate},
        {"User Presets", "A\\B", backslash},
        {"G\xef\xbf\xbd", "In", cleanedGroup},
        {"User Presets", "../Outside", {}},
        {"..", "Outside", {}},
        {"../Kelo Test/User Presets/..", "Outside", {}},
        {"User Presets", "", {}},
        {"Vocals", "..", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.group) + " / " + c.name);
        const auto found = manager().findStoredPreset (juce::String::fromUTF8 (c.group), juce::String::fromUTF8 (c.name));
        EXPECT_EQ (found.file, c.expected);
        EXPECT_EQ (found.id != 0, c.expected != juce::File());
    }

    EXPECT_EQ (manager().getPresets().size(), 7);

    // A host restoring a session in that window gets its preset back (the watcher may have
    // listed the file by now, but nothing it posts arrives before the messages run).
    auto state = processor->getStateAsXml (false);
    auto* preset = state->getChildByName ("PRESET");
    ASSERT_NE (preset, nullptr);
    preset->setAttribute ("group", "User Presets");
    preset->setAttribute ("name", "Session");
    preset->setAttribute ("modified", "1");
    const auto session = writePresetFile (user.getChildFile ("Session.Kelopr"));
    processor->setStateFromXml (*state, false);
    EXPECT_EQ (manager().getCurrentPreset().file, session);
    EXPECT_TRUE (manager().isModified());

    // The listing that follows lists nothing twice.
    rescan();
    auto expectedNames = juce::StringArray ({"Default", "A\\B", "Late", "Late_temp2f30a616", "Session", "In", "Warm"});
    expectedNames.insert (4, juce::String::fromUTF8 ("Late\xef\xbf\xbd"));
    EXPECT_EQ (kelotest::namesOf (manager().getPresets()), expectedNames);
}

TEST_F (PresetManagerTest, AWriteCutShortOrRefusedKeepsTheOldPresetByteIdentical)
{
    start();
    const auto saved = saveWithGain ("Vocal Main", -3.0f);
    juce::MemoryBlock before;
    ASSERT_TRUE (saved.file.loadFileAsData (before));
    auto partialsLeft = [&]
    { return user.findChildFiles (juce::File::findFiles, false, "*.saving").size(); };
    const auto prefix = "Couldn't write to file '" + saved.file.getFullPathName() + "': ";

    // Root writes into read-only folders; the cases below need it to meet the permissions.
    const kelotest::ScopedFilePermissionsEnforced enforced;

    const struct
    {
        const char* what;
        std::function<void()> fail, restore;
        juce::String reason;
    } cases[]{
        {"a file size limit below the preset's size",
         [&]
         { kelotest::limitFileSize ((rlim_t) before.getSize() / 2); },
         []
         { kelotest::limitFileSize (RLIM_INFINITY); },
         "the data could not be written (File too large)"},
        {"a read-only folder",
         [&]
         { ASSERT_TRUE (user.setReadOnly (true)); },
         [&]
         { ASSERT_TRUE (user.setReadOnly (false)); },
         "read-only folder"},
        {"a disk that cannot store the data written",
         []
         { kelotest::failSyncs (EIO); },
         []
         { kelotest::failSyncs (0); },
         "the data could not be stored (Input/output error)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setGain (6.0f);
        listener.current.clear();
        c.fail();

        try
        {
            manager().savePreset ("Vocal Main");
            ADD_FAILURE() << "saved";
        }
        catch (const PresetException& e)
        {
            EXPECT_EQ (e.getMessage(), prefix + c.reason);
        }

        c.restore();
        juce::MemoryBlock after;
        ASSERT_TRUE (saved.file.loadFileAsData (after));
        EXPECT_EQ (after, before);
        EXPECT_EQ (partialsLeft(), 0);
        EXPECT_TRUE (manager().isModified()) << "nothing was saved";
        EXPECT_TRUE (listener.current.empty());
    }

    // A folder that turns read-only after the data is written and before it replaces the
    // preset: the rename fails, and the old file stays.
    auto xml = processor->getStateAsXml (true);
    try
    {
        PresetFile::write (*xml, saved.file, [&]
                           { ASSERT_TRUE (user.setReadOnly (true)); });
        ADD_FAILURE() << "replaced";
    }
    catch (const PresetException& e)
    {
        EXPECT_EQ (e.getMessage(), prefix + "the file could not be replaced (Permission denied)");
    }
    ASSERT_TRUE (user.setReadOnly (false));
    juce::MemoryBlock after;
    ASSERT_TRUE (saved.file.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_LE (partialsLeft(), 1) << "the read-only folder kept its partial file from being removed";
    const auto leftBehind = partialsLeft();

    // And once the disk takes it again, the same save goes through whole.
    manager().savePreset ("Vocal Main");
    EXPECT_FALSE (manager().isModified());
    EXPECT_NE (juce::parseXML (saved.file), nullptr);
    EXPECT_EQ (partialsLeft(), leftBehind);
}

namespace
{
/** A preset file written with raw calls, its name's bytes as given, the gain its value. */
void writeRawPresetFile (const std::string& path, float gainDecibels)
{
    ::mkdir (path.substr (0, path.rfind ('/')).c_str(), 0755);
    const auto text = "<Kelo pluginName=\"Kelo Test\" pluginVersion=\"66816\"><PARAM id=\"test_gain\" value=\"" + std::to_string (gainDecibels) + "\"/></Kelo>";
    const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (fd, 0) << path;
    ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
    ::close (fd);
}

std::string bytesOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

PresetInfo listedEntryOf (const PresetManager& manager, const std::string& path)
{
    for (const auto& p : manager.getPresets())
        if (!p.isBuiltIn && bytesOf (p.file) == path)
            return p;
    return {};
}

/** Below root, a chain of folders ending in two, each holding "Deep.Kelopr": "edge", whose
    path is as long as the listing walks, and "past", one byte longer. Made and removed one
    part at a time from the folder above: such paths are longer than the system opens. */
class DeepFolders
{
public:
    explicit DeepFolders (const juce::File& root)
    {
        auto length = bytesOf (root).size();
        opened.push_back (::open (bytesOf (root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (PresetFolders::maximumFolderPathBytes - length - 1 >= (size_t) PresetFile::maximumFileNameBytes)
        {
            chain.emplace_back (200, 'd');
            ::mkdirat (opened.back(), chain.back().c_str(), 0755);
            opened.push_back (::openat (opened.back(), chain.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            length += 201;
        }
        edge = std::string (PresetFolders::maximumFolderPathBytes - length - 1, 'e');
        past = std::string (edge.size() + 1, 'p');
        const std::string text = "<Kelo pluginName=\"Kelo Test\" pluginVersion=\"66816\"><PARAM id=\"test_gain\" value=\"6.0\"/></Kelo>";
        for (const auto& leaf : {edge, past})
        {
            ::mkdirat (opened.back(), leaf.c_str(), 0755);
            const auto folder = ::openat (opened.back(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const auto fd = ::openat (folder, "Deep.Kelopr", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            EXPECT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
            ::close (fd);
            ::close (folder);
        }
    }

    ~DeepFolders()
    {
        for (const auto& leaf : {edge, past})
        {
            const auto folder = ::openat (opened.back(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::unlinkat (folder, "Deep.Kelopr", 0);
            ::close (folder);
            ::unlinkat (opened.back(), leaf.c_str(), AT_REMOVEDIR);
        }
        for (auto i = chain.size(); i > 0; --i)
        {
            ::close (opened[i]);
            ::unlinkat (opened[i - 1], chain[i - 1].c_str(), AT_REMOVEDIR);
        }
        ::close (opened.front());
    }

    /** The folder below root, as a record or a group names it. */
    juce::String folder (bool pastTheEdge) const
    {
        std::string path;
        for (const auto& part : chain)
            path += part + "/";
        return path + (pastTheEdge ? past : edge);
    }

    std::vector<std::string> chain;
    std::string edge, past;

private:
    std::vector<int> opened;
};

/** A chunk as JUCE's writer lays it out, of any text. */
juce::MemoryBlock chunkOfText (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}
} // namespace

// Every character a file name may hold, two names that clean to the same text and group
// folders cleaned alike: a session names the file itself, and a fresh instance takes it
// back, with the host's first listing there or still to come (hosts restore at once).
TEST_F (PresetManagerTest, EveryFileComesBackFromASessionBeforeAndAfterTheFirstListing)
{
    struct Case
    {
        const char* what;
        bool shared;
        std::string relative; // below its folder, without the extension
    };
    const Case cases[]{
        {"twin of ED A0 80", false, "Dup\xed\xa0\x80"},
        {"twin of ED BF BF", false, "Dup\xed\xbf\xbf"},
        {"a backslash", false, "A\\B"},
        {"quotes and markup", false, "Say \"hi\" & 'bye' <now>"},
        {"TAB and LF", false, "Tab\tand\nline"},
        {"percent signs", false, "100% %41%"},
        {"a leading tilde", false, "~root"},
        {"200 characters", false, std::string (199, 'n') + "\xc3\xa9"},
        {"in a cleaned group folder", true, "Grp\xed\xa0\x80/Inside"},
        {"in its twin group folder", true, "Grp\xed\xbf\xbf/Inside"},
        {"an escape's own text", false, "Pct%41"},
        {"what that escape stands for", false, "PctA"},
    };
    auto pathOf = [&] (const Case& c)
    { return bytesOf (c.shared ? shared : user) + "/" + c.relative + ".Kelopr"; };
    auto gainOf = [&] (const Case& c)
    { return 1.0f + (float) (&c - cases); };

    for (const auto& c : cases)
        writeRawPresetFile (pathOf (c), gainOf (c));
    start();

    std::vector<juce::MemoryBlock> chunks;
    std::vector<PresetInfo> entries;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto entry = listedEntryOf (manager(), pathOf (c));
        ASSERT_NE (entry.id, 0) << "listed";
        setGain (-20.0f);
        manager().setCurrentPreset (entry.id);
        EXPECT_FLOAT_EQ (gain(), gainOf (c));
        chunks.emplace_back();
        processor->getStateInformation (chunks.back());
        entries.push_back (entry);

        // The previous release's check takes it whole (it ignores the attributes it does not know).
        const auto* text = static_cast<const char*> (chunks.back().getData()) + 8;
        EXPECT_EQ (zufx::BoundedXml::check (text, std::strlen (text)), "");
    }
    EXPECT_NE (entries[0].getLabel(), entries[1].getLabel()) << "the twins read apart";
    EXPECT_EQ (entries[8].group, entries[9].group);
    EXPECT_NE (entries[8].getGroupLabel(), entries[9].getGroupLabel()) << "and so do their groups";

    auto restoreEach = [&] (bool listed)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (listed ? ", listed" : ", not listed yet"));
            const auto index = (size_t) (&c - cases);
            const auto fresh = kelotest::makeInitialisedProcessor();
            EXPECT_EQ (listedEntryOf (*fresh->presetManager, pathOf (c)).id != 0, listed);
            ASSERT_TRUE (fresh->loadStateChunk (chunks[index].getData(), (int) chunks[index].getSize()));
            EXPECT_FLOAT_EQ (fresh->gainParameter->get(), gainOf (c));
            const auto current = fresh->presetManager->getCurrentPreset();
            EXPECT_EQ (bytesOf (current.file), pathOf (c));
            EXPECT_EQ (current.getLabel(), entries[index].getLabel());
            EXPECT_EQ (current.group, entries[index].group);
            EXPECT_EQ (current.getGroupLabel(), entries[index].getGroupLabel());
        }
    };
    restoreEach (true);

    // The folders emptied and filled again byte for byte behind the watcher's back: its
    // last listing holds none of them.
    const HeldWatcherScans held;
    kelotest::clearPresetFolders();
    for (const auto& c : cases)
        writeRawPresetFile (pathOf (c), gainOf (c));
    restoreEach (false);
}

// Two files listed under one name: a save under the name the loaded one shows writes its
// own file, and the other stays byte for byte as it was.
TEST_F (PresetManagerTest, ASaveUnderTheShownNameWritesThatFileAndNoOther)
{
    const auto first = bytesOf (user) + "/Dup\xed\xa0\x80.Kelopr";
    const auto second = bytesOf (user) + "/Dup\xed\xbf\xbf.Kelopr";
    writeRawPresetFile (first, 1.0f);
    writeRawPresetFile (second, 2.0f);
    start();

    const auto one = listedEntryOf (manager(), first);
    const auto two = listedEntryOf (manager(), second);
    ASSERT_NE (one.id, 0);
    ASSERT_NE (two.id, 0);
    const auto fffd = juce::String::charToString (PresetManager::replacementCharacter);
    EXPECT_EQ (one.name, "Dup" + fffd);
    EXPECT_EQ (two.name, one.name);
    EXPECT_EQ (one.getLabel(), "Dup" + fffd + " (ED A0 80)");
    EXPECT_EQ (two.getLabel(), "Dup" + fffd + " (ED BF BF)");

    for (const auto& [loaded, other, decibels] : {std::tuple{two, one, 7.0f}, std::tuple{one, two, 9.0f}})
    {
        SCOPED_TRACE (loaded.getLabel());
        juce::MemoryBlock otherBefore, otherAfter;
        ASSERT_TRUE (other.file.loadFileAsData (otherBefore));

        manager().setCurrentPreset (loaded.id);
        setGain (decibels);
        EXPECT_EQ (manager().findSaveTarget (loaded.name).file, loaded.file) << "what the dialog names";
        manager().savePreset (loaded.name);

        EXPECT_EQ (manager().getCurrentPreset().id, loaded.id);
        EXPECT_TRUE (loaded.file.loadFileAsString().contains ("value=\"" + juce::String (decibels, 1) + "\""));
        ASSERT_TRUE (other.file.loadFileAsData (otherAfter));
        EXPECT_EQ (otherAfter, otherBefore);
    }

    // A name no preset has is a file of its own.
    manager().savePreset ("Dup");
    EXPECT_EQ (manager().getCurrentPreset().file, user.getChildFile ("Dup.Kelopr"));
    EXPECT_EQ (manager().findSaveTarget ("Fresh").action, PresetManager::SaveTarget::Action::saveNew);
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFiles), 3);

    // A shared preset loaded: a save under its name is a user preset of its own, and the
    // shared file stays as it was.
    const auto warm = writePresetFile (shared.getChildFile ("Warm.Kelopr"), 3.0f);
    rescan ([&]
            { return manager().findPreset ({}, "Warm").id != 0; });
    juce::MemoryBlock warmBefore, warmAfter;
    ASSERT_TRUE (warm.loadFileAsData (warmBefore));
    manager().setCurrentPreset (manager().findPreset ({}, "Warm").id);
    const auto target = manager().findSaveTarget ("Warm");
    EXPECT_EQ (target.file, user.getChildFile ("Warm.Kelopr"));
    EXPECT_TRUE (target.libraryName) << "the dialog offers no save under it";
    manager().savePreset ("Warm");
    EXPECT_EQ (manager().getCurrentPreset().file, user.getChildFile ("Warm.Kelopr"));
    ASSERT_TRUE (warm.loadFileAsData (warmAfter));
    EXPECT_EQ (warmAfter, warmBefore);
}

// A state's record of its preset's file leads only to a preset file inside the folder it
// names; any other record is passed over for the preset's group and name.
TEST_F (PresetManagerTest, ARecordedFileLeadsOnlyToAPresetFileInsideItsFolder)
{
    const auto rec = writePresetFile (user.getChildFile ("Rec.Kelopr"));
    const auto deep = writePresetFile (user.getChildFile ("Sub/Deep.Kelopr"));
    const auto warm = writePresetFile (shared.getChildFile ("Vocals/Warm.Kelopr"));
    writePresetFile (user.getParentDirectory().getChildFile ("Outside.Kelopr"));
    writePresetFile (user.getChildFile ("Notes.txt"));
    writePresetFile (user.getChildFile (".Rec_temp1a.Kelopr"));

    // Links the listing follows (to a file) and does not (to a folder, here a synced one).
    const auto elsewhere = user.getParentDirectory().getChildFile ("Elsewhere");
    const auto victim = writePresetFile (elsewhere.getChildFile ("Victim.Kelopr"));
    const auto fileLink = user.getChildFile ("FileLink.Kelopr");
    ASSERT_TRUE (victim.createSymbolicLink (fileLink, true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (user.getChildFile ("Link"), true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (shared.getChildFile ("Linked"), true));
    const DeepFolders deepest (shared);
    const auto atTheEdge = shared.getChildFile (deepest.folder (false) + "/Deep.Kelopr");
    start();

    // The listing and a record stop at the same depth.
    EXPECT_NE (listedEntryOf (manager(), bytesOf (atTheEdge)).id, 0);
    EXPECT_EQ (listedEntryOf (manager(), bytesOf (shared) + "/" + deepest.folder (true).toStdString() + "/Deep.Kelopr").id, 0);

    const struct
    {
        const char* folder;
        juce::String file;
        juce::File expected;
    } cases[]{
        {"user", "Rec.Kelopr", rec},
        {"user", "Sub/Deep.Kelopr", deep},
        {"shared", "Vocals/Warm.Kelopr", warm},
        {"user", "R%65c.Kelopr", rec},
        {"shared", "Rec.Kelopr", {}},
        {"User", "Rec.Kelopr", {}},
        {"", "Rec.Kelopr", {}},
        {"user", "/Rec.Kelopr", {}},
        {"user", rec.getFullPathName(), {}},
        {"user", "../Outside.Kelopr", {}},
        {"user", "%2E%2E/Outside.Kelopr", {}},
        {"user", "./Rec.Kelopr", {}},
        {"user", "Sub//Deep.Kelopr", {}},
        {"user", "Sub/../Rec.Kelopr", {}},
        {"user", "Sub%2FDeep.Kelopr", {}},
        {"user", "Rec.Kelopr/", {}},
        {"user", "Rec%00.Kelopr", {}},
        {"user", "Rec.Kelopr%00.Kelopr", {}},
        {"user", "Rec%2.Kelopr", {}},
        {"user", "Rec.Kelopr%", {}},
        {"user", "R%80c.Kelopr", {}},
        {"user", "~/Rec.Kelopr", {}},
        {"user", "Sub", {}},
        {"user", "Notes.txt", {}},
        {"user", ".Rec_temp1a.Kelopr", {}},
        {"user", "Missing.Kelopr", {}},
        {"user", "", {}},
        {"user", "FileLink.Kelopr", fileLink},
        {"user", "Link/Victim.Kelopr", {}},
        {"shared", "Linked/Victim.Kelopr", {}},
        {"shared", deepest.folder (false) + "/Deep.Kelopr", atTheEdge},
        {"shared", deepest.folder (true) + "/Deep.Kelopr", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.folder) + " : " + c.file.substring (0, 80));
        EXPECT_EQ (PresetManager::recordedPresetFile (c.folder, c.file), c.expected);
        EXPECT_EQ (manager().findStoredPreset ({}, {}, c.folder, c.file).file, c.expected);
        EXPECT_EQ (manager().findStoredPreset (PresetManager::userGroup, "Rec", c.folder, c.file).file,
                   c.expected != juce::File() ? c.expected : rec)
            << "else the name";
    }

    // A group leads no further than a record.
    const struct
    {
        juce::String group, name;
        juce::File expected;
    } groups[]{
        {"Vocals", "Warm", warm},
        {"Linked", "Victim", {}},
        {deepest.folder (false), "Deep", atTheEdge},
        {deepest.folder (true), "Deep", {}},
    };
    for (const auto& g : groups)
    {
        SCOPED_TRACE (g.group.substring (0, 80));
        EXPECT_EQ (manager().findStoredPreset (g.group, g.name).file, g.expected);
    }
    elsewhere.deleteRecursively();
}

// Another program may swap a folder on the way for a link between the save's choice of
// file and its write: the file is still written in the folder the choice reached, and
// nothing behind the link changes.
TEST_F (PresetManagerTest, AFolderSwappedForALinkDuringASaveTakesNoFileElsewhere)
{
    const auto vox = writePresetFile (user.getChildFile ("Sub/Vox.Kelopr"));
    const auto outside = user.getParentDirectory().getChildFile ("Synced");
    const auto victim = writePresetFile (outside.getChildFile ("Vox.Kelopr"), 3.0f);
    juce::MemoryBlock victimBefore, victimAfter;
    ASSERT_TRUE (victim.loadFileAsData (victimBefore));
    start();
    const auto entry = listedEntryOf (manager(), vox.getFullPathName().toStdString());
    ASSERT_NE (entry.id, 0);
    manager().setCurrentPreset (entry.id);

    const auto sub = user.getChildFile ("Sub").getFullPathName().toStdString();
    const auto moved = user.getChildFile ("Moved").getFullPathName().toStdString();
    PresetDirectoryWatcher::setTestHook ([&] (const char* point)
                                         {
        if (juce::String (point) == "writing")
        {
            ::rename (sub.c_str(), moved.c_str());
            ::symlink (outside.getFullPathName().toRawUTF8(), sub.c_str());
        } });
    setGain (5.0f);
    try
    {
        manager().savePreset ("Vox");
    }
    catch (const PresetException&)
    {
    }
    PresetDirectoryWatcher::setTestHook ({});

    ASSERT_TRUE (victim.loadFileAsData (victimAfter));
    EXPECT_EQ (victimAfter, victimBefore);
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFiles), 1) << "nothing written beside it";
    EXPECT_TRUE (juce::File (juce::String (moved)).getChildFile ("Vox.Kelopr").loadFileAsString().contains ("value=\"5.0\"")) << "written where the choice reached it";
}

// Releases up to now wrote a name of such bytes as a reference no state may hold: the
// state loads, its preset found by the name cleaned, and the same reference anywhere else
// still refuses it.
TEST_F (PresetManagerTest, AnEarlierReleasesChunkWithAReferenceNoTextHoldsInTheNameLoads)
{
    const auto path = bytesOf (user) + "/Dup\xed\xa0\x80.Kelopr";
    writeRawPresetFile (path, 4.0f);
    writeRawPresetFile (bytesOf (shared) + "/Grp\xed\xbf\xbf/Inside.Kelopr", 3.0f);
    start();
    const auto fffd = juce::String::charToString (PresetManager::replacementCharacter);

    const struct
    {
        const char* what;
        std::string group, name, value;
        juce::String expectedName; // empty: refused
    } cases[]{
        {"a surrogate", "User Presets", "Dup&#55296;", "5.0", "Dup" + fffd},
        {"past U+10FFFF", "User Presets", "Dup&#1114112;", "5.0", "Dup" + fffd},
        {"in the group", "Grp&#xDFFF;", "Inside", "5.0", "Inside"},
        {"also in a value", "User Presets", "Dup&#55296;", "&#55296;", {}},
        {"in a value alone", "User Presets", "Dup", "5&#1114112;", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        manager().setCurrentPreset (PresetManager::defaultPresetId);
        const auto chunk = chunkOfText ("<Kelo pluginName=\"Kelo Test\" pluginVersion=\"66816\"><PARAM id=\"test_gain\" value=\"" + c.value + "\"/><PRESET group=\"" + c.group + "\" name=\"" + c.name + "\" modified=\"0\"/></Kelo>");
        const auto loaded = processor->loadStateChunk (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (loaded, c.expectedName.isNotEmpty());
        EXPECT_FLOAT_EQ (gain(), loaded ? 5.0f : 0.0f);
        EXPECT_EQ (manager().getCurrentPreset().name, loaded ? c.expectedName : juce::String ("Default"));
        EXPECT_EQ (manager().getCurrentPreset().file.existsAsFile(), loaded);
    }
}
