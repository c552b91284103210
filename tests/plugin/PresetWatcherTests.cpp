/*
 * Checks where the preset folders are looked up and how one shared watcher turns file changes in
 * them into listener calls on the message thread. The fixture empties both folders, scans and
 * pumps messages before it registers its listener, so a test starts with nothing announced. Tests
 * then write, link or delete files, call update() or wait for the watcher's own thread, and look
 * at the listener, the last scan or the preset managers. The fixture leaves the watcher alive for
 * later tests; the lifetime test deletes it.
 */
#include "plugin/PresetDirectoryWatcher.h"
#include "plugin/PresetFolders.h"
#include "plugin/PresetManager.h"

#include "PresetTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace
{
/** Keeps the set of files the watcher has announced, as a preset manager would. */
struct RecordingListener : PresetDirectoryWatcher::Listener
{
    // Removals are applied before additions, so a file named in both arrays of one call ends up
    // known.
    void presetDirectoryChanged (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed) override
    {
        ++calls;
        // The flag is sticky: a single call on another thread leaves it false for the rest of the
        // test.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();

        for (const auto& f : removed)
            known.removeFirstMatchingValue (f);

        for (const auto& f : added)
            known.addIfNotAlreadyThere (f);
    }

    bool knows (const juce::File& f) const { return known.contains (f); }

    juce::Array<juce::File> known;
    int calls = 0;
    bool onMessageThread = true;
};

class PresetWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared = PresetManager::getSharedPresetDirectory();
        shared.deleteRecursively();
        ASSERT_TRUE (shared.createDirectory());
        user = PresetManager::getUserPresetDirectory();
        user.deleteRecursively();
        ASSERT_TRUE (user.createDirectory());

        watcher = PresetDirectoryWatcher::getInstance();
        ASSERT_NE (watcher, nullptr);
        // This scan takes in the emptied folders before the listener is registered. With the
        // listener added first, removals left over from an earlier test would count as calls of
        // this one.
        watcher->update();
        kelotest::pumpMessages (10); // drop what a scan of the old contents may have posted
        watcher->addListener (&listener);
    }

    void TearDown() override
    {
        // The listener is a member of the fixture and dies with it, while the watcher lives on, so
        // it has to be unregistered here. The lookup does not create a watcher just to remove a
        // listener from it.
        if (auto* w = PresetDirectoryWatcher::getInstanceWithoutCreating())
            w->removeListener (&listener);
    }

    static juce::File writePreset (const juce::File& file)
    {
        // Creating the parent first lets tests pass nested paths such as Vocals/Warm/Deep.Kelopr
        // directly.
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<Kelo/>");
        return file;
    }

    juce::File shared, user;
    PresetDirectoryWatcher* watcher = nullptr;
    RecordingListener listener;
};
} // namespace

TEST (PresetFolders, FollowTheXdgVariablesWithTheirFallbacks)
{
    using Scope = PresetFolders::Scope;
    // The environment belongs to the whole process, so both values are saved and put back before
    // the last two checks, which use the folders the other tests run in. A variable that was unset
    // comes back defined but empty.
    const auto savedConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto savedData = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {});
    const auto home = juce::File ("~");

    struct Case
    {
        // A null pointer means the variable is unset for that case, as opposed to set to some
        // text.
        const char* config;
        const char* data;
        juce::File user, machine;
    };

    // In the third case both values are relative and must be ignored. For "relative:/opt/data" the
    // expected folder is /usr/local/share, not /opt/data: a bad first entry leads to the fallback,
    // not to the next entry. In the fourth case the first of two absolute entries wins.
    const Case cases[]{
        {nullptr, nullptr, home.getChildFile (".config"), juce::File ("/usr/local/share")},
        {"", "", home.getChildFile (".config"), juce::File ("/usr/local/share")},
        {"relative/dir", "relative:/opt/data", home.getChildFile (".config"), juce::File ("/usr/local/share")},
        {"/srv/conf", "/opt/data:/usr/share", juce::File ("/srv/conf"), juce::File ("/opt/data")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.config == nullptr ? "(unset)" : c.config).toStdString());
        c.config == nullptr ? ::unsetenv ("XDG_CONFIG_HOME") : ::setenv ("XDG_CONFIG_HOME", c.config, 1);
        c.data == nullptr ? ::unsetenv ("XDG_DATA_DIRS") : ::setenv ("XDG_DATA_DIRS", c.data, 1);
        // These are EXPECT checks so that a failing case does not leave the test before the
        // environment is restored.
        EXPECT_EQ (PresetFolders::getApplicationSupportFolder (Scope::user), c.user);
        EXPECT_EQ (PresetFolders::getApplicationSupportFolder (Scope::machine), c.machine);
    }

    ::setenv ("XDG_CONFIG_HOME", savedConfig.toRawUTF8(), 1);
    ::setenv ("XDG_DATA_DIRS", savedData.toRawUTF8(), 1);

    const auto product = PresetFolders::getProductName();
    EXPECT_EQ (PresetManager::getSharedPresetDirectory(),
               kelotest::machineApplicationSupport().getChildFile ("Vesk Audio").getChildFile (product));
    EXPECT_EQ (PresetFolders::getUserPresetFolder(),
               kelotest::userApplicationSupport().getChildFile ("Vesk Audio").getChildFile (product).getChildFile ("User Presets"));
}

TEST_F (PresetWatcherTest, FilesAddedOrRemovedInEitherFolderAreReportedWithinTwoSeconds)
{
    EXPECT_EQ (watcher->getFolders(), (juce::Array<juce::File>{shared, user}));

    const auto top = writePreset (shared.getChildFile ("Top.Kelopr"));
    const auto deep = writePreset (shared.getChildFile ("Vocals/Warm/Deep.Kelopr"));
    const auto mine = writePreset (user.getChildFile ("Mine.Kelopr"));
    // This file, the .bak copy and the directory named Folder.Kelopr must not be reported. Any of
    // them would push the known count past the three real presets.
    writePreset (user.getChildFile ("notes.txt"));
    writePreset (shared.getChildFile ("Mine.Kelopr.bak"));
    shared.getChildFile ("Folder.Kelopr").createDirectory();

    // No explicit scan: the watcher's own thread finds them, every two seconds (the wait is
    // bounded for a loaded machine, not by the period).
    EXPECT_EQ (PresetDirectoryWatcher::scanIntervalMilliseconds, 2000);
    ASSERT_TRUE (kelotest::pumpUntil ([&]
                                      { return listener.known.size() == 3; }));
    EXPECT_TRUE (listener.knows (top) && listener.knows (deep) && listener.knows (mine));
    EXPECT_TRUE (listener.onMessageThread);

    // The editor's delete flow scans at once on the message thread.
    ASSERT_TRUE (deep.deleteFile());
    ASSERT_TRUE (mine.deleteFile());
    watcher->update();
    ASSERT_TRUE (kelotest::pumpUntil ([&]
                                      { return listener.known.size() == 1; },
                                      100));
    EXPECT_TRUE (listener.knows (top));

    // Nothing changed: the next scans post nothing.
    const auto calls = listener.calls;
    watcher->update();
    // Pumping gives a wrongly posted notification the chance to arrive before the call counts are
    // compared.
    kelotest::pumpMessages (50);
    EXPECT_EQ (listener.calls, calls);
    EXPECT_TRUE (listener.onMessageThread);
}

TEST_F (PresetWatcherTest, ScanOnAnotherThreadNotifiesOnTheMessageThread)
{
    const auto file = writePreset (user.getChildFile ("Posted.Kelopr"));
    // The join holds the message thread until update() returns, so the scan has to post its
    // notification instead of waiting for it to be handled. Delivery happens in the pump below.
    std::thread ([this]
                 { watcher->update(); })
        .join();
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return listener.knows (file); }));
    EXPECT_TRUE (listener.onMessageThread);
}

TEST_F (PresetWatcherTest, SymbolicLinkCycleDoesNotHangTheScan)
{
    const auto loop = shared.getChildFile ("Loop");
    const auto file = writePreset (loop.getChildFile ("Inside.Kelopr"));
    // Relative link targets resolve from the folder that holds the link: "up" leads to the shared
    // folder, "again" back to Loop itself, "root" to the shared folder by absolute path, and
    // "chain" reaches Loop through "again". A walk that followed them could descend without end.
    ASSERT_EQ (::symlink ("..", loop.getChildFile ("up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../Loop", loop.getChildFile ("again").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (shared.getFullPathName().toRawUTF8(), loop.getChildFile ("root").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("Loop/again", shared.getChildFile ("chain").getFullPathName().toRawUTF8()), 0);

    std::atomic<bool> finished{false};
    // The scan runs detached because a hung one could never be joined. It uses this function's
    // locals by reference, so the test may not return while the scan is running; that is why the
    // failure path below ends the process.
    std::thread scan ([&]
                      { watcher->update(); finished = true; });
    scan.detach();

    if (!kelotest::pumpUntil ([&]
                              { return finished.load(); }))
    {
        ADD_FAILURE() << "the scan did not finish";
        std::_Exit (1); // the scanning thread cannot be stopped
    }

    const auto scanned = watcher->getLastScan();
    // The file counts once, under its real path. Aliases such as Loop/again/Inside.Kelopr would
    // raise the size above 1.
    EXPECT_EQ (scanned.size(), 1);
    EXPECT_TRUE (scanned.contains (file));
}

TEST_F (PresetWatcherTest, LinksToFoldersAreNotWalked)
{
    // A tree outside the preset folders, linked from inside them, is never walked; a link
    // to a folder inside them adds nothing the folder itself does not list.
    const auto outside = juce::File::createTempFile ("outside");
    const auto far = writePreset (outside.getChildFile ("Deep/Far.Kelopr"));
    const auto own = writePreset (user.getChildFile ("Mine/Own.Kelopr"));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), user.getChildFile ("elsewhere").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (user.getChildFile ("Mine").getFullPathName().toRawUTF8(), shared.getChildFile ("mine").getFullPathName().toRawUTF8()), 0);

    watcher->update();
    // Following "elsewhere" would add Deep/Far.Kelopr, and following "mine" would list Own.Kelopr
    // a second time under the shared folder.
    EXPECT_EQ (watcher->getLastScan(), juce::Array<juce::File> ({own}));
    // This tree lies outside the folders the fixture empties, so the test removes it itself.
    outside.deleteRecursively();
}

TEST_F (PresetWatcherTest, AFileBeingWrittenIsListedOnlyOnceItIsInPlace)
{
    // Files as their writers leave them halfway, each with the preset it becomes: JUCE's
    // hidden temporary files (with the count added when the name is taken) and ours.
    const std::pair<const char*, const char*> writing[]{
        {".B_temp7.Kelopr", "B.Kelopr"},
        {".D_temp2f30a616_2.Kelopr", "D.Kelopr"},
        {".E_tempffffffff(3).Kelopr", "E.Kelopr"},
        {"F.Kelopr.4242.0.saving", "F.Kelopr"},
    };

    // JUCE's hidden writer with the random part it draws.
    juce::TemporaryFile hidden (shared.getChildFile ("Vocals/H.Kelopr"), juce::TemporaryFile::useHiddenFile);
    // The temporary file sits beside its target, so Vocals has to exist before text can be
    // appended.
    ASSERT_TRUE (hidden.getFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (hidden.getFile().appendText ("<Kelo/>"));

    // Finished presets whose names only look like those: every name a user may type,
    // those saved by an earlier release among them, is a preset.
    juce::Array<juce::File> expected;

    // Mix_temp2f30a616 carries the same digits as .D_temp2f30a616_2 above but has no leading dot,
    // so it must be listed.
    for (auto* name : {"Bass_temp1.Kelopr", "Keys_temp10.Kelopr", "Old_temp2023.Kelopr", "Drums_tempfade.Kelopr", "Vox_tempbeef.Kelopr",
                       "FX_tempdecade.Kelopr", "Mix_temp2f30a616.Kelopr", "C_tempab2_2.Kelopr", "Vox_temp.Kelopr", "Vox_TEMPAB.Kelopr", "Vox_temp1 (2).Kelopr"})
        expected.add (writePreset (user.getChildFile (name)));

    for (const auto& [partial, target] : writing)
        writePreset (user.getChildFile (partial));

    // Neither the walk nor a note of the file lists one.
    watcher->update();

    // The notes come after update(), so that an entry added by one of them is still there when the
    // list is compared.
    for (const auto& [partial, target] : writing)
        watcher->fileChanged (user.getChildFile (partial));

    watcher->fileChanged (hidden.getFile());
    // Array equality depends on order, so the expected files are sorted to match the order of the
    // last scan.
    expected.sort();
    EXPECT_EQ (watcher->getLastScan(), expected);

    // Renamed into place, every one is a preset.
    for (const auto& [partial, target] : writing)
    {
        ASSERT_TRUE (user.getChildFile (partial).moveFileTo (user.getChildFile (target)));
        expected.add (user.getChildFile (target));
    }

    ASSERT_TRUE (hidden.overwriteTargetFileWithTemporary());
    // The list now holds 16 files: the 11 finished presets, the four renamed ones and this one.
    expected.add (hidden.getTargetFile());

    watcher->update();
    expected.sort();
    EXPECT_EQ (watcher->getLastScan(), expected);
}

TEST_F (PresetWatcherTest, EveryOpenManagerFollowsBothFoldersWithinTwoSeconds)
{
    const auto early = writePreset (user.getChildFile ("Early.Kelopr"));
    auto first = kelotest::makeInitialisedProcessor();
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return first->presetManager->findPreset ({}, "Early").id != 0; }))
        << "the watcher's own scan";

    // A later instance takes the list from the last scan.
    auto second = kelotest::makeInitialisedProcessor();
    // No messages are pumped between init and this check, so the second manager must have its list
    // as soon as it is initialised.
    EXPECT_EQ (kelotest::namesOf (second->presetManager->getPresets()), juce::StringArray ({"Default", "Early"}));

    // An id of 0 means the preset was not found. This and the next lambda are not opposites: while
    // only one of the two managers has caught up, both return false, so each wait ends only when
    // the managers agree.
    auto listed = [&] (const char* name)
    {
        return first->presetManager->findPreset ({}, name).id != 0 && second->presetManager->findPreset ({}, name).id != 0;
    };

    auto gone = [&] (const char* name)
    {
        return first->presetManager->findPreset ({}, name).id == 0 && second->presetManager->findPreset ({}, name).id == 0;
    };

    writePreset (shared.getChildFile ("Factory/Hall.Kelopr"));
    writePreset (user.getChildFile ("Later.Kelopr"));
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return listed ("Hall") && listed ("Later"); }));
    // The group comes from the subfolder the file lies in.
    EXPECT_EQ (second->presetManager->findPreset ({}, "Hall").group, "Factory");

    ASSERT_TRUE (early.deleteFile());
    ASSERT_TRUE (shared.getChildFile ("Factory").deleteRecursively());
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return gone ("Early") && gone ("Hall"); }));
    // Of Default, Early, Hall and Later, the two deletions leave Default and Later.
    EXPECT_EQ (first->presetManager->getPresets().size(), 2);
}

// A bundle unloading on a loaded machine: the watcher's thread is late to see the stop
// request. Killing it would abort the host; the unload waits for it instead.
TEST (PresetWatcherLifetime, EndingWaitsForAThreadLateToStop)
{
    auto* watcher = PresetDirectoryWatcher::getInstance();
    ASSERT_NE (watcher, nullptr);

    std::atomic<bool> held{false}, finished{false};
    // The hook acts only on the watcher's own thread at the "scan" point. exchange returns the
    // previous value, so just the first such scan sleeps and later ones pass straight through.
    PresetDirectoryWatcher::setTestHook ([&] (const char* point)
                                         {
                                             auto* thread = juce::Thread::getCurrentThread();
                                             if (thread == nullptr || thread->getThreadName() != "PresetDirectoryWatcher"
                                                 || std::strcmp (point, "scan") != 0 || held.exchange (true))
                                                 return;
                                             juce::Thread::sleep (1500); // longer than any fixed limit a host would accept
                                             finished = true; });

    // Deleting before the thread is inside the hook would not test a late stop, so the test first
    // waits until the scan is held.
    ASSERT_TRUE (kelotest::waitUntil ([&]
                                      { return held.load(); }))
        << "the watcher's thread never began a scan";

    // The hook refers to this test's locals, so it is cleared only after the delete, when the
    // thread that runs it has ended.
    delete watcher;
    PresetDirectoryWatcher::setTestHook ({});

    // finished is set after the 1500 ms sleep, so finding it true right after the delete shows
    // that the destructor waited for the thread.
    EXPECT_TRUE (finished);
    EXPECT_EQ (PresetDirectoryWatcher::getInstanceWithoutCreating(), nullptr);
}
