#include "dsp/MessageThreadFlags.h"

#include <algorithm>
#include <vector>

namespace zufx
{
/** The one timer behind every instance. Registration happens when objects are
    made and destroyed; the raising threads never touch the registry, only the
    owner's flags and the shared "something is raised" flag. */
class MessageThreadFlags::Poller : private juce::Timer
{
public:
    Poller() { startTimer (pollIntervalMs); }
    ~Poller() override { stopTimer(); }

    static std::shared_ptr<Poller> getShared()
    {
        static std::mutex lock;
        static std::weak_ptr<Poller> shared;

        const std::lock_guard<std::mutex> guard (lock);
        auto poller = shared.lock();
        if (poller == nullptr)
        {
            poller = std::make_shared<Poller>();
            shared = poller;
        }
        return poller;
    }

    void add (MessageThreadFlags* client)
    {
        const juce::ScopedLock sl (registryLock);
        clients.push_back (client);
    }

    void remove (MessageThreadFlags* client)
    {
        const juce::ScopedLock sl (registryLock);
        clients.erase (std::remove (clients.begin(), clients.end(), client), clients.end());
    }

    void flagRaised() noexcept { anyRaised.store (true); }

private:
    void timerCallback() override
    {
        if (!anyRaised.exchange (false))
            return;

        // Indexed, so that work which destroys another client cannot skip past the end.
        const juce::ScopedLock sl (registryLock);
        for (size_t i = 0; i < clients.size(); ++i)
            clients[i]->runPending();
    }

    juce::CriticalSection registryLock;
    std::vector<MessageThreadFlags*> clients;
    std::atomic<bool> anyRaised{false};
};

MessageThreadFlags::MessageThreadFlags (Work workToRun)
    : work (std::move (workToRun))
    , poller (Poller::getShared())
{
    poller->add (this);
}

MessageThreadFlags::~MessageThreadFlags()
{
    poller->remove (this);
}

void MessageThreadFlags::raise (std::uint32_t flags) noexcept
{
    raised.fetch_or (flags);
    poller->flagRaised();
}

void MessageThreadFlags::runPending()
{
    const auto flags = raised.exchange (0);
    if (flags != 0 && work != nullptr)
        work (flags);
}
} // namespace zufx
