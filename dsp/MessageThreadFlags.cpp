#include "dsp/MessageThreadFlags.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zufx
{
/** One instance's flags and work, shared with the poller so that the poller can
    run the work without holding its registry lock. */
struct MessageThreadFlags::State
{
    State (Work w, bool sound)
        : work (std::move (w))
        , changesSound (sound)
    {
    }

    void run()
    {
        // Held while the work runs: the owner's destructor waits for it.
        const std::lock_guard<std::recursive_mutex> guard (runLock);
        if (!alive)
            return;
        // Running before the flags go: a waiter never sees neither.
        running.store (true);
        // The raises counted before the flags are taken: each one's flags are
        // then among those taken, and one counted later is settled by the next run.
        const auto settling = owedRaises.exchange (0);
        if (const auto flags = raised.exchange (0); flags != 0 && work != nullptr)
            work (flags);
        running.store (false);
        if (settling > 0)
            if (auto* owner = handOver.load())
                owner->settle (settling);
    }

    void settleOwed()
    {
        if (const auto settling = owedRaises.exchange (0); settling > 0)
            if (auto* owner = handOver.load())
                owner->settle (settling);
    }

    bool pending() const noexcept { return raised.load() != 0 || running.load() || owedRaises.load() != 0; }

    Work work;
    const bool changesSound;
    std::atomic<std::uint32_t> raised{0};
    std::atomic<bool> running{false};
    std::atomic<HandOver*> handOver{nullptr};
    std::atomic<int> owedRaises{0}; // owed to handOver and not yet settled
    std::recursive_mutex runLock;
    bool alive = true; // under runLock
};

/** The one timer behind every instance. The raising threads never touch it,
    only the instance's flags and the shared "something is raised" flag. The
    registry lock is never held while work runs, so that work may take any lock
    under which objects with flags are made. */
class MessageThreadFlags::Poller : private juce::Timer
{
public:
    Poller() { startTimer (pollIntervalMs); }
    ~Poller() override { stopTimer(); }

    static std::shared_ptr<Poller> getShared()
    {
        const std::lock_guard<std::mutex> guard (sharedLock());
        auto poller = sharedPoller().lock();
        if (poller == nullptr)
        {
            poller = std::make_shared<Poller>();
            sharedPoller() = poller;
        }
        return poller;
    }

    void add (std::shared_ptr<State> state)
    {
        const std::lock_guard<std::mutex> guard (registryLock);
        states.push_back (std::move (state));
    }

    void remove (const std::shared_ptr<State>& state)
    {
        const std::lock_guard<std::mutex> guard (registryLock);
        states.erase (std::remove (states.begin(), states.end(), state), states.end());
    }

    void flagRaised() noexcept { anyRaised.store (true); }

    static std::shared_ptr<Poller> getSharedWithoutCreating()
    {
        const std::lock_guard<std::mutex> guard (sharedLock());
        return sharedPoller().lock();
    }

    void runRaised() { timerCallback(); }

    bool soundWorkPending()
    {
        const std::lock_guard<std::mutex> guard (registryLock);
        return std::any_of (states.begin(), states.end(), [] (const auto& state)
                            { return state->changesSound && state->pending(); });
    }

private:
    static std::mutex& sharedLock()
    {
        static std::mutex lock;
        return lock;
    }

    static std::weak_ptr<Poller>& sharedPoller()
    {
        static std::weak_ptr<Poller> shared;
        return shared;
    }

    void timerCallback() override
    {
        if (!anyRaised.exchange (false))
            return;

        std::vector<std::shared_ptr<State>> due;
        {
            const std::lock_guard<std::mutex> guard (registryLock);
            for (const auto& state : states)
                if (state->raised.load() != 0 || state->owedRaises.load() != 0)
                    due.push_back (state);
        }

        for (const auto& state : due)
            state->run();
    }

    std::mutex registryLock;
    std::vector<std::shared_ptr<State>> states;
    std::atomic<bool> anyRaised{false};
};

MessageThreadFlags::MessageThreadFlags (Work work, bool changesSound)
    : state (std::make_shared<State> (std::move (work), changesSound))
    , poller (Poller::getShared())
{
    poller->add (state);
}

MessageThreadFlags::~MessageThreadFlags()
{
    poller->remove (state);

    const std::lock_guard<std::recursive_mutex> guard (state->runLock);
    state->alive = false;
    // Work that will never run is owed no longer: the instance's blocks stop waiting for it.
    state->settleOwed();
}

void MessageThreadFlags::runRaisedWork()
{
    if (auto poller = Poller::getSharedWithoutCreating())
        poller->runRaised();
}

bool MessageThreadFlags::awaitedWorkPending()
{
    auto poller = Poller::getSharedWithoutCreating();
    return poller != nullptr && poller->soundWorkPending();
}

void MessageThreadFlags::raise (std::uint32_t flags) noexcept
{
    state->raised.fetch_or (flags);
    if (state->changesSound)
        if (auto* owner = state->handOver.load())
        {
            owner->owe();
            state->owedRaises.fetch_add (1);
        }
    poller->flagRaised();
}

void MessageThreadFlags::handOverTo (HandOver* owner)
{
    const std::lock_guard<std::recursive_mutex> guard (state->runLock);
    state->settleOwed();
    state->handOver.store (owner);
}
} // namespace zufx
