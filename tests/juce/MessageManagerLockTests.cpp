#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/TestHelpers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>

#include <unistd.h>

// The moments a loaded machine's scheduler may give, made on purpose while a test arms them:
// the host's thread, once it has posted a message (JUCE's post ends in a write to the message
// thread's pipe), waits 2 ms before it looks for the answer; the message thread, inside the
// signal of an event (std::condition_variable::notify_all), says which condition variable it
// is working on and takes 2 ms.
namespace
{
std::atomic<bool> slow{false};
thread_local bool slowPosts = false;
std::atomic<const void*> signalling{nullptr};

void takeAMoment()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (2));
}
} // namespace

extern "C" ssize_t __real_write (int, const void*, size_t);
extern "C" void __real__ZNSt18condition_variable10notify_allEv (std::condition_variable*) noexcept;

extern "C" ssize_t __wrap_write (int file, const void* data, size_t size)
{
    const auto written = __real_write (file, data, size);

    if (slow && slowPosts)
        takeAMoment();

    return written;
}

extern "C" void __wrap__ZNSt18condition_variable10notify_allEv (std::condition_variable* condition) noexcept
{
    const auto slowHere = slow && juce::MessageManager::existsAndIsCurrentThread();

    if (slowHere)
    {
        signalling = condition;
        takeAMoment();
    }

    __real__ZNSt18condition_variable10notify_allEv (condition);

    if (slowHere)
        signalling = nullptr;
}

namespace
{
struct SlowMoments
{
    SlowMoments() { slow = true; }
    ~SlowMoments() { slow = false; }
};
} // namespace

// A host's thread that takes message-manager locks one after another (a VST3 plug-in's
// destructor takes three) must not destroy a lock, and build the next in its place, while
// the message thread is still signalling it: that leaves the next one's condition variable
// corrupt, and a host closing the plug-in hangs.
TEST (MessageManagerLock, IsNotGoneWhileTheMessageThreadSignalsIt)
{
    const SlowMoments slowMoments;
    std::atomic<int> gained{0}, goneWhileSignalled{0};
    std::atomic<bool> done{false};

    std::thread host ([&]
                      {
                          slowPosts = true;
                          for (int i = 0; i < 40 && goneWhileSignalled == 0; ++i)
                          {
                              std::uintptr_t begin = 0;
                              {
                                  const juce::MessageManagerLock lock;
                                  gained += lock.lockWasGained() ? 1 : 0;
                                  begin = reinterpret_cast<std::uintptr_t> (&lock);
                              }

                              const auto* now = signalling.load();
                              const auto at = reinterpret_cast<std::uintptr_t> (now);
                              if (at >= begin && at < begin + sizeof (juce::MessageManagerLock))
                              {
                                  ++goneWhileSignalled;
                                  // That memory is this stack: keep it until the signal is done.
                                  while (signalling.load() == now)
                                      std::this_thread::yield();
                              }
                          }
                          done = true; });

    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return done.load(); }));
    host.join();

    EXPECT_EQ (goneWhileSignalled.load(), 0);
    EXPECT_EQ (gained.load(), 40);
}
