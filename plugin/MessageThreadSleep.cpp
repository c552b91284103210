#include "plugin/MessageThreadSleep.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace kelo
{
namespace
{
// The name JUCE gives the thread it runs for a plug-in whose host has no run loop to offer.
constexpr const char* pluginMessageThreadName = "JUCE Plugin Message Thread";

// What the thread is called while it sleeps here (a system thread name holds 15 characters,
// too few for JUCE's own name, which is never set).
constexpr const char* sleepingThreadName = "Kelo messages";

// A descriptor registered from another thread is seen at the latest after this.
constexpr int longestSleepMs = 100;

thread_local bool sleeping = false;

bool onPluginMessageThread()
{
    const auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->getThreadName() == pluginMessageThreadName && juce::MessageManager::existsAndIsCurrentThread();
}

/** Wakes the sleeping thread as soon as JUCE asks it to stop. */
class ExitWake final : private juce::Thread::Listener
{
public:
    explicit ExitWake (juce::Thread& t)
        : thread (t)
        , fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (fd >= 0)
            thread.addListener (this);
    }

    ~ExitWake() override
    {
        if (fd < 0)
            return;
        thread.removeListener (this);
        close (fd);
    }

    int descriptor() const { return fd; }

    void drain() const
    {
        std::uint64_t count = 0;
        while (read (fd, &count, sizeof (count)) > 0)
        {
        }
    }

private:
    void exitSignalSent() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write (fd, &one, sizeof (one));
    }

    juce::Thread& thread;
    const int fd;
};

/** What JUCE's own loop does, but waiting in poll() for the descriptors JUCE
    has registered (its message queue, the display) as a host's run loop would. */
void sleepBetweenEvents()
{
    auto& thread = *juce::Thread::getCurrentThread();
    const ExitWake exitWake (thread);
    if (exitWake.descriptor() < 0)
        return;

    // JUCE stops the thread to hand the messages to a host's run loop, and to unload;
    // its stop message is not waited for, as it stays sent when the thread is made again.
    const juce::ScopedValueSetter<bool> running (sleeping, true);
    juce::Thread::setCurrentThreadName (sleepingThreadName);
    std::vector<pollfd> fds;
    while (!thread.threadShouldExit())
    {
        fds.assign (1, pollfd{exitWake.descriptor(), POLLIN, 0});
        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            fds.push_back (pollfd{fd, POLLIN, 0});

        if (poll (fds.data(), (nfds_t) fds.size(), longestSleepMs) <= 0)
            continue;
        if (fds.front().revents != 0)
            exitWake.drain();
        for (size_t i = 1; i < fds.size() && !thread.threadShouldExit(); ++i)
            if (fds[i].revents != 0)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fds[i].fd);
    }
}
} // namespace

void letMessageThreadSleep()
{
    if (sleeping || !onPluginMessageThread())
        return;
    // Posted, so that the loop never runs inside a timer's callback, which would hold up every timer.
    juce::MessageManager::callAsync ([]
                                     {
                                         if (!sleeping && onPluginMessageThread())
                                             sleepBetweenEvents(); });
}
} // namespace kelo

#else

void kelo::letMessageThreadSleep() {}

#endif
