#include "dsp/MessageThreadFlags.h"
#include "support/TestHelpers.h"

#include "ScopedAllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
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
    pumpMessages (3 * zufx::MessageThreadFlags::pollIntervalMs);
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
    work.reset();
    pumpMessages (3 * zufx::MessageThreadFlags::pollIntervalMs);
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
