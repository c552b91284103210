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

    Destroy it on the message thread (or while nothing is raised): its owner's
    work may be running there until the destructor returns. */
class MessageThreadFlags
{
public:
    /** Called on the message thread with the flags raised since the last call. */
    using Work = std::function<void (std::uint32_t flags)>;

    /** How often the shared timer looks for raised flags. */
    static constexpr int pollIntervalMs = 10;

    explicit MessageThreadFlags (Work work);
    ~MessageThreadFlags();

    /** Any thread. */
    void raise (std::uint32_t flags) noexcept;

    /** Runs the work for the flags raised so far, if any (message thread). */
    void runPending();

private:
    class Poller;

    Work work;
    std::atomic<std::uint32_t> raised{0};
    std::shared_ptr<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadFlags)
};
} // namespace zufx
