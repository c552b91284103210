/*
 * Checks that calls posted to the message thread reach their target only while it lives. Each test
 * posts through callAsyncSafe, callDelayedSafe or callAsyncSafeComponent and then pumps the
 * message loop, since a posted call cannot run until the test lets messages through.
 */
#include "dsp/CallAsyncSafe.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kelotest;

namespace
{
struct Target
{
    // Asks for the holder while no other thread can know the object; JUCE makes it on first use,
    // without a lock.
    Target() { kelo::createWeakReferenceHolder (this); }
    // Clearing turns the outstanding weak references null before the members go.
    ~Target() { masterReference.clear(); }

    int calls = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
};

// The alias names the class that owns the master reference, while the callback still receives a
// DerivedTarget.
struct DerivedTarget : public Target
{
    using WeakReferenceTarget = Target;
    int derivedCalls = 0;
};

struct Widget : public juce::Component
{
    int calls = 0;
};
} // namespace

TEST (CallAsyncSafe, RunsOnTheMessageThreadWhileTheTargetLives)
{
    Target target;
    juce::Thread::ThreadID ranOn = nullptr;
    callAsyncSafe (&target, [&ranOn] (Target* t)
                   { ++t->calls; ranOn = juce::Thread::getCurrentThreadId(); });
    EXPECT_EQ (target.calls, 0) << "always posted, never run in place";
    EXPECT_TRUE (pumpUntil ([&]
                            { return target.calls == 1; }));
    EXPECT_EQ (ranOn, juce::Thread::getCurrentThreadId());

    DerivedTarget derived;
    callAsyncSafe (&derived, [] (DerivedTarget* t)
                   { ++t->derivedCalls; });
    EXPECT_TRUE (pumpUntil ([&]
                            { return derived.derivedCalls == 1; }));
}

TEST (CallAsyncSafe, DropsCallsForDeletedTargets)
{
    int ran = 0;
    {
        Target target;
        callAsyncSafe (&target, [&ran] (Target*)
                       { ++ran; });
        callDelayedSafe (100, &target, [&ran] (Target*)
                         { ++ran; });
    }
    // Longer than the 100 ms delay, so both calls have come due by the time ran is read.
    pumpMessages (150);
    EXPECT_EQ (ran, 0);
}

TEST (CallAsyncSafe, DelayedCallRunsWhileTheTargetLives)
{
    Target target;
    double ranAt = 0;
    callDelayedSafe (100, &target, [&ranAt] (Target*)
                     { ranAt = juce::Time::getMillisecondCounterHiRes(); });
    EXPECT_EQ (ranAt, 0.0);
    EXPECT_TRUE (pumpUntil ([&]
                            { return ranAt > 0; }));
}

TEST (CallAsyncSafe, PostsFromManyThreadsAtOnce)
{
    Target target;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&target]
                              {
            // 8 threads with 50 posts each make the 400 awaited below. The plain counter suffices
            // because the increments all happen on the message thread.
            for (int i = 0; i < 50; ++i)
                callAsyncSafe (&target, [] (Target* p) { ++p->calls; }); });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE (pumpUntil ([&]
                            { return target.calls == 400; }));
}

TEST (CallAsyncSafeComponent, DropsCallsForDeletedComponents)
{
    auto widget = std::make_unique<Widget>();
    auto* raw = widget.get();
    int dropped = 0;
    callAsyncSafeComponent (raw, [] (Widget* w)
                            { ++w->calls; });
    EXPECT_TRUE (pumpUntil ([&]
                            { return raw->calls == 1; }));

    callAsyncSafeComponent (raw, [&dropped] (Widget*)
                            { ++dropped; });
    // Deleted after posting and before pumping, so the call is still queued when its component
    // goes.
    widget.reset();
    pumpMessages (20);
    EXPECT_EQ (dropped, 0);
}
