#pragma once

#include "dsp/Graph.h"
#include "dsp/HandOver.h"

#include <atomic>
#include <functional>
#include <memory>

/** When a processor is prepared, playing its first block, running or stalled,
    and what each start does to its main graph: a prepare settles the graph once
    (its own prepare's reset), and the first block after it, or after a stall,
    starts from one reset, the first block also from the parameters as they are
    by then. It also holds the instance's hand-over (its prepare's work and its
    reverb's responses, made on the message thread), which a prepare and an
    offline block wait on, and "ready", which a message-thread tick sets once
    readyDelayMs have passed since the first prepare, with no call posted to a
    message loop that may never run. A prepare that does its work on its own
    thread (the message thread did not take it up in time) leaves that loop what
    only it may do: the flags' raised work and queued state changes. */
class PlaybackStart
{
public:
    enum class Phase
    {
        unprepared,
        prepared, // its first block is still to come, however long the host waits
        running
    };

    static constexpr int timerIntervalMs = 25;
    static constexpr int minimumStallThresholdTicks = 4;
    static constexpr int readyDelayMs = 100;
    /** How long a prepare made off the message thread waits for that thread to take its work up. */
    static constexpr int prepareHandoffTimeoutMs = 2000;
    /** How long an offline block waits for its instance's sound-changing work on
        the message thread: a reverb's responses for a new mode take seconds on a
        loaded machine. */
    static constexpr int offlineHandoffTimeoutMs = 30000;

    explicit PlaybackStart (zufx::Graph& graphToStart)
        : graph (graphToStart)
    {
    }

    /** Runs work on the message thread and waits for it (the prepare's own thread).
        A host may prepare from another thread, and a JUCE plug-in on Linux runs a
        message thread of its own: left to that thread, the graphs would prepare
        their nodes (and the reverb make its responses) while the first blocks
        already play. When that thread does not take the work up within
        prepareHandoffTimeoutMs (its run loop blocked by a host waiting on this very
        call, say), the work runs here instead. Either way it runs exactly once
        before this returns. */
    void runPrepareWork (std::function<void()> work);

    /** The prepare itself, under the processor's lock: the stall threshold for the
        block size, the graph prepared (and settled by it), the first block awaited. */
    void prepare (double sampleRate, int samplesPerBlock);

    /** At a block's start, under the processor's lock (audio thread): the first
        block after a prepare starts from a reset and the parameters, whatever was
        set since; a block after a stall from a reset. True after a stall. */
    bool beginBlock() noexcept;

    /** At a block's end: counted from there, a slow block is no stall. */
    void endBlock() noexcept;

    /** Offline, at a block's start: waits, bounded, for the work this instance
        handed to the message thread. A real-time block never waits. */
    void awaitHandedOverWork();

    /** Every timer tick (message thread): the stall count, and "ready" once its
        delay has passed. True on the tick that made it ready. */
    bool tick (bool nonRealtime) noexcept;

    /** Whether audio plays now, so that a change would be heard at once: a block
        has come since the prepare and no stall since. */
    bool isPlaying() const noexcept;

    /** A change made while audio plays counts as activity. */
    void noteActivity() noexcept { stallTicks.store (0); }

    Phase getPhase() const noexcept { return phase.load(); }
    bool isStalled() const noexcept;
    bool isReady() const noexcept { return ready.load(); }
    int getStallThresholdTicks() const noexcept { return stallThresholdTicks; }
    int getStallTicks() const noexcept { return stallTicks.load(); }
    zufx::HandOver& getHandOver() noexcept { return *handOver; }

    static int computeStallThresholdTicks (double sampleRate, int samplesPerBlock);

private:
    zufx::Graph& graph;
    const std::shared_ptr<zufx::HandOver> handOver = std::make_shared<zufx::HandOver>();

    std::atomic<Phase> phase{Phase::unprepared};
    int stallThresholdTicks = minimumStallThresholdTicks;
    std::atomic<int> stallTicks{0};

    std::atomic<bool> ready{false};
    std::atomic<bool> preparedOnce{false};
    std::atomic<juce::uint32> firstPreparedAtMs{0};
};
