/*
 * Checks that the list of each preset manager equals the preset files on disk after saves,
 * deletes, restores and scans have met in a chosen order. The fixture builds three processors and
 * installs a hook that is called at named points: on the watcher's own thread the point "scan"
 * blocks until released, while on other threads the hook passes the point to a callback the test
 * has set. A test changes files, makes the scan itself, delivers the queued messages and then
 * compares lists with folders. The last test needs no fixture: two forked processes write one file
 * while the parent keeps reading it.
 */
#include "plugin/PresetDirectoryWatcher.h"
#include "plugin/PresetException.h"
#include "plugin/PresetFile.h"
#include "plugin/PresetManager.h"

#include "PresetTestSupport.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Several preset managers against changes from outside, their own saves and restores,
// in the orders that once left a list wrong for good. The watcher's own thread is held
// before its scans, so that the only scans are the ones a test makes, and the message
// queue is held by not running it: the order, not the timing, decides every case.

namespace
{
// JUCE gives null for a thread it did not start, so the std::threads in these tests count as other
// threads and the scans they make are not held.
bool onWatcherThread()
{
    auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->getThreadName() == "PresetDirectoryWatcher";
}

class PresetRaceTest : public ::testing::Test
{
protected:
    // The hook captures the shared pointer by value, so this outlives the fixture for as long as
    // the hook holds its copy. released is atomic because the watcher's thread polls it while the
    // test thread sets it; onPoint has no such guard.
    struct Hold
    {
        std::atomic<bool> released{false};
        std::function<void (const char*)> onPoint; // set before the threads that meet it start
    };

    void SetUp() override
    {
        kelotest::clearPresetFolders();
        shared = PresetManager::getSharedPresetDirectory();
        user = PresetManager::getUserPresetDirectory();
        watcher = PresetDirectoryWatcher::getInstance();
        ASSERT_NE (watcher, nullptr);

        // Must be in place before the update() below: a scan of the watcher's thread that starts
        // after this line stops at "scan", and so cannot alter lists between two steps of a test.
        PresetDirectoryWatcher::setTestHook ([hold = hold] (const char* point)
                                             {
                                                 if (! onWatcherThread())
                                                 {
                                                     if (hold->onPoint)
                                                         hold->onPoint (point);
                                                     return;
                                                 }

                                                 // The exit check lets the thread be stopped while it
                                                 // is still held; otherwise stopping it would have to
                                                 // wait for a release.
                                                 if (std::strcmp (point, "scan") == 0)
                                                     while (! hold->released && ! juce::Thread::currentThreadShouldExit())
                                                         juce::Thread::sleep (5); });

        // Waits for a scan the watcher's thread may be making; its next one is held.
        watcher->update();
        kelotest::pumpMessages (10);

        for (int i = 0; i < 3; ++i)
            processors.push_back (kelotest::makeInitialisedProcessor());
    }

    void TearDown() override
    {
        // The release comes first so that a held watcher thread can go on. The hook is then taken
        // out before the processors go, since onPoint may still refer to locals of a test that has
        // returned.
        hold->released = true;
        PresetDirectoryWatcher::setTestHook ({});
        processors.clear();
        kelotest::pumpMessages (5);
    }

    PresetManager& manager (size_t i) { return *processors[i]->presetManager; }

    /** A scan on the message thread, and what it tells. */
    void rescan()
    {
        watcher->update();
        kelotest::deliverPendingWork();
    }

    /** Every manager lists exactly the preset files the folders hold. */
    void expectListsMatchTheFolders (const juce::String& when)
    {
        juce::Array<juce::File> onDisk;

        for (const auto& folder : {shared, user})
            onDisk.addArray (folder.findChildFiles (juce::File::findFiles, true, "*.Kelopr"));

        // Both arrays are sorted because neither the folder walk nor a manager's list promises
        // this order. Comparing whole arrays also catches duplicates: a file listed twice makes
        // the lengths differ.
        onDisk.sort();

        for (size_t i = 0; i < processors.size(); ++i)
        {
            juce::Array<juce::File> listed;

            for (const auto& p : manager (i).getPresets())
                if (!p.isBuiltIn)
                    listed.add (p.file);

            listed.sort();
            EXPECT_EQ (listed, onDisk) << when << ", instance " << i;
        }
    }

    juce::File shared, user;
    PresetDirectoryWatcher* watcher = nullptr;
    std::shared_ptr<Hold> hold = std::make_shared<Hold>();
    std::vector<std::unique_ptr<kelotest::TestProductProcessor>> processors;
};
} // namespace

TEST_F (PresetRaceTest, APresetSavedAgainBeforeItsOutsideDeleteArrivesIsListedEverywhere)
{
    for (int run = 0; run < 3; ++run)
    {
        const auto name = "Again " + juce::String (run);
        manager (0).savePreset (name);
        const auto file = user.getChildFile (name + ".Kelopr");

        // A file manager deletes it; a scan off the message thread posts the removal,
        // which waits in the queue while the editor saves it again.
        ASSERT_TRUE (file.deleteFile());
        // Joining at once fixes the order: the scan has ended before the second save starts, yet
        // what it posted is delivered only after that save.
        std::thread ([this]
                     { watcher->update(); })
            .join();
        manager (0).savePreset (name);
        kelotest::deliverPendingWork();

        expectListsMatchTheFolders ("after the save, run " + juce::String (run));
        EXPECT_EQ (manager (0).getCurrentPreset().file, file);
        // An id of 0 means no such preset was found, so this fails if the late removal took the
        // saved preset out of the list.
        EXPECT_NE (manager (0).getPreset (manager (0).getCurrentPreset().id).id, 0) << "the current preset is listed";
        rescan();
        expectListsMatchTheFolders ("after a scan, run " + juce::String (run));
    }
}

TEST_F (PresetRaceTest, APresetDeletedBetweenTheSavesRenameAndItsNoteIsListedNowhere)
{
    juce::File deleteWhenSaved;
    // Runs inside savePreset, on the saving thread, so the file is gone before the save returns.
    // The comparison with an empty File skips any "saved" point met before a target is chosen.
    hold->onPoint = [&] (const char* point)
    {
        if (std::strcmp (point, "saved") == 0 && deleteWhenSaved != juce::File())
            deleteWhenSaved.deleteFile();
    };

    for (int run = 0; run < 3; ++run)
    {
        const auto name = "Brief " + juce::String (run);
        deleteWhenSaved = user.getChildFile (name + ".Kelopr");
        manager (0).savePreset (name);
        kelotest::deliverPendingWork();

        // Also shows that the hook was reached: had "saved" not been met, the file would still be
        // there.
        EXPECT_FALSE (deleteWhenSaved.exists());
        expectListsMatchTheFolders ("after the save, run " + juce::String (run));
        rescan();
        expectListsMatchTheFolders ("after a scan, run " + juce::String (run));
    }
}

TEST_F (PresetRaceTest, APresetARestoreNamedAndThatThenWentIsDroppedByTheNextScan)
{
    auto state = processors[0]->getStateAsXml (false);
    auto* preset = state->getChildByName ("PRESET");
    ASSERT_NE (preset, nullptr);

    for (int run = 0; run < 3; ++run)
    {
        // Copied into the folder moments before the session is restored: no scan has listed it.
        const auto name = "Session " + juce::String (run);
        const auto file = user.getChildFile (name + ".Kelopr");
        file.replaceWithText ("<?xml version=\"1.0\"?>\r\n<Kelo pluginName=\"Kelo Test\"/>\r\n");
        preset->setAttribute ("group", PresetManager::userGroup);
        preset->setAttribute ("name", name);

        // The restore runs off the message thread, as a host may do it. The join makes the reads
        // of state and of the current preset below follow it.
        std::thread ([&]
                     { processors[1]->setStateFromXml (*state, false); })
            .join();
        EXPECT_EQ (manager (1).getCurrentPreset().file, file);

        // Deleted before the queue runs, so whatever the restore posted about this file is
        // delivered when the file no longer exists.
        ASSERT_TRUE (file.deleteFile());
        kelotest::deliverPendingWork();
        rescan();
        expectListsMatchTheFolders ("run " + juce::String (run));
    }
}

TEST_F (PresetRaceTest, APresetSavedAndDeletedWhileAScanRunsIsListedNowhereOnceItEnds)
{
    const struct
    {
        const char* name;
        bool onDiskBefore; // so the walk lists it: only its note can take it out again
    } cases[] = {{"Replaced", true}, {"Fresh", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = user.getChildFile (juce::String (c.name) + ".Kelopr");
        if (c.onDiskBefore)
        {
            manager (0).savePreset (c.name);
            rescan();
        }

        // Saved again after the walk passed it, then deleted by another program, all
        // before the scan compares its listing.
        hold->onPoint = [&] (const char* point)
        {
            // Called on this thread from within rescan(). In the "Fresh" case the walk has not
            // seen the file at all, so the save's note is the only thing that could wrongly add
            // it.
            if (std::strcmp (point, "walked") != 0)
                return;
            manager (1).savePreset (c.name);
            ASSERT_TRUE (file.deleteFile());
        };
        rescan();
        // Cleared in each pass because the callback refers to c and file, which end with the pass.
        hold->onPoint = nullptr;

        EXPECT_FALSE (watcher->getLastScan().contains (file));
        expectListsMatchTheFolders ("once the scan ended");
    }
}

TEST_F (PresetRaceTest, SavesDuringAListingDoNotStartItAgain)
{
    for (int i = 0; i < 50; ++i)
        user.getChildFile ("Outside " + juce::String (i) + ".Kelopr").replaceWithText ("<Kelo/>");
    rescan();
    expectListsMatchTheFolders ("before");

    // Another program deletes a preset; the user saves while each walk is under way.
    ASSERT_TRUE (user.getChildFile ("Outside 7.Kelopr").deleteFile());
    // Counts the walks a single rescan() makes. The limit of 20 saves lets the test end with a
    // failed count, rather than run forever, if each save were to start the listing again.
    int walks = 0;
    hold->onPoint = [&] (const char* point)
    {
        if (std::strcmp (point, "walked") == 0 && ++walks <= 20)
            manager (0).savePreset ("Steady " + juce::String (walks % 3));
    };

    rescan();
    EXPECT_EQ (walks, 1);
    hold->onPoint = nullptr;
    EXPECT_EQ (manager (1).findPreset ({}, "Outside 7").id, 0);
    // The first walk raises walks to 1 before the name is built, and 1 % 3 gives "Steady 1".
    EXPECT_NE (manager (1).findPreset ({}, "Steady 1").id, 0);
    expectListsMatchTheFolders ("after the listing");
}

TEST_F (PresetRaceTest, ChurnOfOutsideChangesSavesRestoresAndInstancesEndsWithEveryListEqualToTheFolders)
{
    hold->released = true; // the watcher's own thread scans as well

    // Twelve names, each tied to one folder: as 12 is a multiple of 4, i and i + 12 agree on both
    // name and folder. So 7 and 19 both give "Churn 7" in Sub.
    auto nameOf = [] (int i)
    { return "Churn " + juce::String (i % 12); };
    auto fileOf = [&] (int i)
    { return (i % 4 == 3 ? shared.getChildFile ("Sub") : user).getChildFile (nameOf (i) + ".Kelopr"); };
    std::atomic<bool> outsideDone{false}, hostDone{false};

    std::thread outside ([&]
                         {
                             // The fixed seed repeats the same sequence of deletes and writes in
                             // each run; only how it interleaves with the other threads varies.
                             std::mt19937 random (1);
                             for (int op = 0; op < 400; ++op)
                             {
                                 const auto file = fileOf ((int) (random() % 48));
                                 if (random() % 2 == 0)
                                     file.deleteFile();
                                 else if (file.getParentDirectory().createDirectory())
                                     file.replaceWithText ("<Kelo/>");
                                 if (op % 40 == 0)
                                     watcher->update(); // a scan off the message thread
                             }
                             outsideDone = true; });

    auto state = processors[2]->getStateAsXml (false);
    std::thread host ([&]
                      {
                          auto* preset = state->getChildByName ("PRESET");
                          for (int i = 0; i < 60; ++i)
                          {
                              preset->setAttribute ("group", i % 4 == 3 ? "Sub" : PresetManager::userGroup);
                              preset->setAttribute ("name", nameOf (i));
                              processors[2]->setStateFromXml (*state, false);
                          }
                          hostDone = true; });

    // Makes at least 60 passes and keeps running the message queue until both threads are done.
    for (int i = 0; !outsideDone || !hostDone || i < 60; ++i)
    {
        if (i < 60)
        {
            // An exception leaving this loop would destroy two joinable threads, which terminates
            // the program. Caught here, it is one recorded failure and the joins are still
            // reached.
            try
            {
                // The step of 7 shares no factor with 12, so the saves go 0, 7, 2, 9 and so on,
                // meeting every name five times in 60 passes and alternating between instances 0
                // and 1.
                manager ((size_t) i % 2).savePreset (nameOf (i * 7));
            }
            catch (const PresetException& e)
            {
                ADD_FAILURE() << e.what();
            }
        }

        if (i % 20 == 10)
        {
            // Lives for one round of messages only, so instances come and go while changes are
            // still being posted.
            auto extra = kelotest::makeInitialisedProcessor();
            kelotest::pumpMessages (1);
        }

        kelotest::pumpMessages (1);
    }

    // Both threads must have stopped before the last scan, or the folders could change between it
    // and the comparison.
    outside.join();
    host.join();
    rescan();
    expectListsMatchTheFolders ("after the churn");
}

TEST (PresetFileWriters, TwoProcessesSavingOneNamePublishOnlyWholeFiles)
{
    const auto file = PresetManager::getUserPresetDirectory().getChildFile ("Same.Kelopr");
    const auto padding = juce::String::repeatedString ("0123456789abcdef", 256);

    auto presetBy = [&] (int writer, int count)
    {
        juce::XmlElement xml ("Kelo");
        xml.setAttribute ("writer", writer);
        xml.setAttribute ("count", count);
        xml.setAttribute ("padding", padding);
        return xml;
    };

    // Gives the reader a whole file from its first read, before either writer has saved.
    PresetFile::write (presetBy (0, 0), file);
    constexpr int savesEach = 200;
    pid_t writers[2]{};

    for (int w = 0; w < 2; ++w)
    {
        writers[w] = ::fork();
        ASSERT_GE (writers[w], 0);

        // The child must never return into the test runner, so it ends with _exit, which also
        // skips the exit handlers inherited from the parent. Its failures are capped at 100
        // because an exit status keeps only eight bits: 256 would read as 0.
        if (writers[w] == 0)
        {
            int failed = 0;

            for (int i = 1; i <= savesEach; ++i)
            {
                try
                {
                    PresetFile::write (presetBy (w + 1, i), file);
                }
                catch (const PresetException&)
                {
                    ++failed;
                }
            }

            ::_exit (std::min (failed, 100));
        }
    }

    // The reader parses the preset all along; every read must find a whole file.
    int reads = 0, broken = 0, running = 2;
    int status[2]{-1, -1};
    juce::String firstProblem;

    while (running > 0)
    {
        try
        {
            auto xml = PresetFile::read (file);
            // Every version carries the same 4096 characters of padding, so a document that parses
            // but was cut or mixed shows up here.
            if (xml->getStringAttribute ("padding") != padding)
                throw PresetException ("a partial document");
        }
        catch (const PresetException& e)
        {
            if (broken++ == 0)
                firstProblem = e.getMessage();
        }

        ++reads;

        // WNOHANG returns 0 while a child still runs, so reading goes on. A finished child's entry
        // is set to 0 so that it is neither waited for nor counted twice.
        for (int w = 0; w < 2; ++w)
            if (writers[w] > 0 && ::waitpid (writers[w], &status[w], WNOHANG) == writers[w])
                writers[w] = 0, --running;
    }

    EXPECT_EQ (broken, 0) << "of " << reads << " reads; the first: " << firstProblem;

    for (int w = 0; w < 2; ++w)
    {
        ASSERT_TRUE (WIFEXITED (status[w]));
        EXPECT_EQ (WEXITSTATUS (status[w]), 0) << "failed saves of writer " << w + 1;
    }

    const auto last = PresetFile::read (file);
    // Whichever writer published last, that was its own final save, as each counts upwards; so the
    // count is 200 for either of them.
    EXPECT_EQ (last->getIntAttribute ("count"), savesEach);
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.saving").size(), 0);
}
