#include "plugin/PlaybackStart.h"

#include "dsp/MessageThreadFlags.h"

#include <cmath>
#include <memory>

void PlaybackStart::runPrepareWork (std::function<void()> work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        work();
        return;
    }

    // Shared with the posted call, which finds it claimed (and touches nothing
    // else) when it comes after the work ran here. The hand-over is shared too:
    // once the work is done the prepare may return and the processor go while
    // the call still signals.
    struct Claim
    {
        std::function<void()> work;
        std::shared_ptr<zufx::HandOver> handOver;
        std::atomic<bool> claimed{false};
        std::atomic<bool> done{false};
    };
    auto claim = std::make_shared<Claim>();
    claim->work = std::move (work);
    claim->handOver = handOver;

    handOver->owe();
    const auto posted = juce::MessageManager::callAsync ([claim]
                                                         {
        if (!claim->claimed.exchange (true))
        {
            claim->work();
            claim->done.store (true);
            claim->handOver->settle();
        } });
    const auto isDone = [&claim]
    { return claim->done.load(); };
    if (posted && handOver->awaitUntil (isDone, prepareHandoffTimeoutMs))
        return;

    if (!claim->claimed.exchange (true))
    {
        claim->work();
        claim->done.store (true);
        handOver->settle();
        return;
    }
    handOver->awaitUntil (isDone, -1); // under way on the message thread
}

void PlaybackStart::prepare (double sampleRate, int samplesPerBlock)
{
    stallTicks.store (0);
    stallThresholdTicks = computeStallThresholdTicks (sampleRate, samplesPerBlock);
    if (!preparedOnce.load())
    {
        firstPreparedAtMs.store (juce::Time::getMillisecondCounter());
        preparedOnce.store (true);
    }

    // The graph's prepare settles it where the parameters say; the first block
    // settles it again on what was set since.
    graph.prepareToPlay (sampleRate, samplesPerBlock);
    phase.store (Phase::prepared);
}

bool PlaybackStart::beginBlock() noexcept
{
    const auto first = phase.load() != Phase::running;
    const auto stalled = !first && isStalled();
    stallTicks.store (0);

    if (first)
    {
        // Whenever it comes: what was set since the prepare (the host's values
        // with this block among them) is in force from its first sample, with no
        // glide and no fade from where the prepare left it.
        graph.reset();
        graph.jumpToParameters();
    }
    else if (stalled)
    {
        graph.reset();
    }
    return stalled;
}

void PlaybackStart::endBlock() noexcept
{
    stallTicks.store (0);
    phase.store (Phase::running);
}

void PlaybackStart::awaitHandedOverWork()
{
    if (!handOver->isPending())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        zufx::MessageThreadFlags::runRaisedWork();
        return;
    }
    handOver->await (offlineHandoffTimeoutMs);
}

bool PlaybackStart::tick (bool nonRealtime) noexcept
{
    // Only a gap between blocks is a stall: the wait for the first block after
    // a prepare, however long, is not.
    if (nonRealtime || phase.load() != Phase::running)
        stallTicks.store (0);
    else
        stallTicks.fetch_add (1);

    if (ready.load() || !preparedOnce.load())
        return false;
    if (juce::Time::getMillisecondCounter() - firstPreparedAtMs.load() < (juce::uint32) readyDelayMs)
        return false;
    ready.store (true);
    return true;
}

bool PlaybackStart::isStalled() const noexcept
{
    return (unsigned int) stallTicks.load() >= (unsigned int) stallThresholdTicks;
}

bool PlaybackStart::isPlaying() const noexcept
{
    return phase.load() == Phase::running && !isStalled();
}

int PlaybackStart::computeStallThresholdTicks (double sampleRate, int samplesPerBlock)
{
    // Timer ticks in four block durations, at least 100 ms.
    const auto ticks = std::ceil ((double) samplesPerBlock / sampleRate * 1000.0 / timerIntervalMs * 4.0);
    if (!(ticks >= 5.0))
        return minimumStallThresholdTicks;
    return (int) std::min (ticks, 1.0e6);
}
