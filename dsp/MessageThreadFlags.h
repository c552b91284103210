#pragma once

#include "dsp/HandOver.h"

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

    /** The hand-over of the instance this belongs to (nullptr: none): work that
        changes sound is owed to it from each raise until the work has run (or
        these flags go). Set before anything is raised (message thread); the
        hand-over outlives the flags. */
    void handOverTo (HandOver* owner);

    /** Runs now, rather than at the timer's next tick, the work of every instance
        with raised flags (message thread): for a prepare that must start from it. */
    static void runRaisedWork();

    /** True while work that changes sound is raised or running, in any instance.
        A block waits on its own instance's hand-over instead. */
    static bool awaitedWorkPending();

private:
    struct State;
    class Poller;

    std::shared_ptr<State> state;
    std::shared_ptr<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadFlags)
};
} // namespace zufx
