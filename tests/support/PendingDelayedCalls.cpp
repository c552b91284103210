#include "support/PendingDelayedCalls.h"

#include <atomic>
#include <functional>
#include <memory>

// The linker's --wrap sends every call of juce::Timer::callAfterDelay from outside
// JUCE's own object to the wrapper below, which reaches the original as __real_.
void realCallAfterDelay (int milliseconds, std::function<void()> function) asm("__real__ZN4juce5Timer14callAfterDelayEiSt8functionIFvvEE");
void countedCallAfterDelay (int milliseconds, std::function<void()> function) asm("__wrap__ZN4juce5Timer14callAfterDelayEiSt8functionIFvvEE");

namespace
{
std::atomic<int> pending{0};

// Shared by every copy of a posted call; the count drops when the last copy goes.
struct PendingToken
{
    PendingToken() noexcept { ++pending; }
    ~PendingToken() { --pending; }
    PendingToken (const PendingToken&) = delete;
    PendingToken& operator= (const PendingToken&) = delete;
};
} // namespace

void countedCallAfterDelay (int milliseconds, std::function<void()> function)
{
    realCallAfterDelay (milliseconds, [fn = std::move (function), token = std::make_shared<PendingToken>()]
                        { fn(); });
}

namespace kelotest
{
int pendingDelayedCalls() noexcept
{
    return pending.load();
}
} // namespace kelotest
