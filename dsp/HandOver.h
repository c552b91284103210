#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace zufx
{
/** Work one plug-in instance has handed to another thread and that changes what
    it plays (its own prepare, a reverb's responses for a new mode): a count of
    what is owed and an event that each settled piece signals. A prepare and an
    offline block wait on it, never on another instance's work. */
class HandOver
{
public:
    /** What a plug-in instance implements, so that a node can find its instance's hand-over. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual HandOver& getHandOver() noexcept = 0;
    };

    /** The hand-over of the instance at the root of a tree, or nullptr. */
    static HandOver* of (juce::AudioProcessor* root) noexcept;

    /** Any thread, the audio thread among them: one atomic add, nothing else. */
    void owe (int pieces = 1) noexcept { owed.fetch_add (pieces); }

    /** The thread that did the work (never the audio thread: it signals an event). */
    void settle (int pieces = 1);

    bool isPending() const noexcept { return owed.load() > 0; }

    /** Waits until nothing is owed; false when timeoutMs (negative: no limit) ran out first. */
    bool await (int timeoutMs);

    /** Waits until done() holds, woken by each settled piece; false when time ran out first. */
    template <typename Done>
    bool awaitUntil (Done&& done, int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (!done())
        {
            auto wait = -1;
            if (timeoutMs >= 0)
            {
                const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
                if (elapsed >= timeoutMs)
                    return done();
                wait = timeoutMs - elapsed;
            }
            settled.wait (wait);
        }
        return true;
    }

private:
    std::atomic<int> owed{0};
    juce::WaitableEvent settled; // auto-reset: a signal nobody waited for only costs one more look
};
} // namespace zufx
