/*
 * Exercises callbacks that gather bits raised on other threads and run later on the message
 * thread. Most raises come from a std::thread that is joined at once, so the bits are set before
 * the test looks; the test then pumps the message loop or calls runRaisedWork to run the callbacks
 * directly. Work built with true as its last argument is awaited: awaitedWorkPending and the
 * HandOver it was given report it until it has run.
 */
#include "dsp/MessageThreadFlags.h"
#include "support/TestHelpers.h"

#include "ScopedAllocationCounter.h"
#include "support/PendingWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace kelotest;

TEST (MessageThreadFlags, FlagsRaisedElsewhereRunTogetherOnceOnTheMessageThread)
{
    struct Run
    {
        std::uint32_t flags;
        bool onMessageThread;
    };
    std::vector<Run> runs;
    zufx::MessageThreadFlags work ([&runs] (std::uint32_t flags)
                                   { runs.push_back ({flags, juce::MessageManager::existsAndIsCurrentThread()}); });

    // Starts at 1 so that the zero expected below can only come from the counter inside the
    // thread.
    size_t allocations = 1;
    std::thread ([&]
                 {
                     ScopedAllocationCounter counter;
                     work.raise (1);
                     work.raise (4);
                     work.raise (1);
                     allocations = counter.getCount(); })
        .join();
    EXPECT_EQ (allocations, 0u) << "raising is fit for the audio thread";
    EXPECT_TRUE (runs.empty()) << "nothing runs on the raising thread";

    EXPECT_TRUE (pumpUntil ([&runs]
                            { return !runs.empty(); }));
    // Delivers what is still queued, so a second run for the same raises would show in the size.
    // The one run gets the bits joined: 1 | 4 | 1 is 5.
    deliverPendingWork();
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].flags, 5u);
    EXPECT_TRUE (runs[0].onMessageThread);
}

TEST (MessageThreadFlags, AnOwnerGoneBeforeThePollRunsNothing)
{
    bool ran = false;
    auto work = std::make_unique<zufx::MessageThreadFlags> ([&ran] (std::uint32_t)
                                                            { ran = true; });
    std::thread ([&work]
                 { work->raise (2); })
        .join();
    // The owner goes after the raise but before any message is delivered, so the bit is set while
    // no callback is left to run.
    work.reset();
    deliverPendingWork();
    EXPECT_FALSE (ran);
}

TEST (MessageThreadFlags, OnlyWorkThatChangesSoundIsAwaitedAndOnlyUntilItHasRun)
{
    bool pendingWhileRunning = false;
    zufx::MessageThreadFlags sound ([&pendingWhileRunning] (std::uint32_t)
                                    { pendingWhileRunning = zufx::MessageThreadFlags::awaitedWorkPending(); },
                                    true);
    zufx::MessageThreadFlags other ([] (std::uint32_t) {});

    EXPECT_FALSE (zufx::MessageThreadFlags::awaitedWorkPending());
    other.raise (1);
    EXPECT_FALSE (zufx::MessageThreadFlags::awaitedWorkPending());

    std::thread ([&sound]
                 { sound.raise (2); })
        .join();
    EXPECT_TRUE (zufx::MessageThreadFlags::awaitedWorkPending());
    zufx::MessageThreadFlags::runRaisedWork();
    EXPECT_TRUE (pendingWhileRunning) << "still pending while its work runs";
    EXPECT_FALSE (zufx::MessageThreadFlags::awaitedWorkPending());
}

TEST (MessageThreadFlags, SoundWorkIsOwedToItsOwnHandOverUntilItHasRunOrGone)
{
    zufx::HandOver mine, theirs;
    bool raisedAgain = false;
    // Declared before it is filled because the callback raises on it through this reference. The
    // hand-overs stand above it and so outlive it, as it keeps working with the address it is
    // given.
    std::unique_ptr<zufx::MessageThreadFlags> sound;
    sound = std::make_unique<zufx::MessageThreadFlags> ([&] (std::uint32_t)
                                                        {
                                                            // A raise while the work runs is owed until the next run.
                                                            if (!std::exchange (raisedAgain, true))
                                                                sound->raise (1); },
                                                        true);
    zufx::MessageThreadFlags other ([] (std::uint32_t) {});
    sound->handOverTo (&mine);
    other.handOverTo (&mine); // work that leaves sound alone is never owed

    other.raise (1);
    EXPECT_FALSE (mine.isPending());

    size_t allocations = 1;
    std::thread ([&]
                 {
                     ScopedAllocationCounter counter;
                     sound->raise (2);
                     sound->raise (4);
                     allocations = counter.getCount(); })
        .join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (mine.isPending());
    EXPECT_FALSE (theirs.isPending());

    // This run takes 2 | 4, and its callback raises 1, which keeps the hand-over pending. In the
    // second run raisedAgain is already true, so nothing is raised and the debt is cleared.
    zufx::MessageThreadFlags::runRaisedWork();
    EXPECT_TRUE (mine.isPending()) << "raised again while it ran";
    zufx::MessageThreadFlags::runRaisedWork();
    EXPECT_FALSE (mine.isPending());
    EXPECT_TRUE (mine.await (0));

    // Another thread waits without polling and wakes when the message thread has run the work.
    sound->raise (2);
    // Atomic because the waiter writes it while this thread reads it. This thread has to pump
    // before it joins: the work runs here, so joining first would leave the waiter waiting for
    // good.
    std::atomic<bool> waited{false};
    std::thread waiter ([&]
                        { waited = mine.await (-1); });
    EXPECT_TRUE (pumpUntil ([&]
                            { return waited.load(); }));
    waiter.join();

    // Work that will never run is owed no longer once its flags go.
    sound->raise (2);
    EXPECT_TRUE (mine.isPending());
    sound.reset();
    EXPECT_FALSE (mine.isPending());
}
