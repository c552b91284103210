#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace zufx
{
/** Work an object owes the message thread after a change made on another
    thread, the audio thread among them. That thread only raises flags (one
    atomic or: no allocation, no lock, no post); a timer shared by every
    instance runs the owner's work for the raised flags on the message thread.

    Work that is running when the instance is destroyed on another thread is
    waited for; after the destructor none starts. */
class MessageThreadFlags
{
public:
    /** Called on the message thread with the flags raised since the last call. */
    using Work = std::function<void (std::uint32_t flags)>;

    /** How often the shared timer looks for raised flags. */
    static constexpr int pollIntervalMs = 10;

    /** changesSound: the work changes what the owner plays (a reverb's new
        response), so an offline render waits for it (awaitedWorkPending). */
    explicit MessageThreadFlags (Work work, bool changesSound = false);
    ~MessageThreadFlags();

    /** Any thread. */
    void raise (std::uint32_t flags) noexcept;

    /** Runs now, rather than at the timer's next tick, the work of every instance
        with raised flags (message thread): for a prepare that must start from it. */
    static void runRaisedWork();

    /** True while work that changes sound is raised or running, in any instance. */
    static bool awaitedWorkPending();

private:
    struct State;
    class Poller;

    std::shared_ptr<State> state;
    std::shared_ptr<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadFlags)
};
} // namespace zufx
