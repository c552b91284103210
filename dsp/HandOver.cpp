/*
 * Reaches an instance's hand-over through its root processor; settled work lowers the count before
 * it signals, so a woken waiter sees the new count.
 */
#include "dsp/HandOver.h"

namespace zufx
{
HandOver* HandOver::of (juce::AudioProcessor* root) noexcept
{
    auto* owner = dynamic_cast<Owner*> (root);
    return owner != nullptr ? &owner->getHandOver() : nullptr;
}

void HandOver::settle (int pieces)
{
    owed.fetch_sub (pieces);
    settled.signal();
}

bool HandOver::await (int timeoutMs)
{
    return awaitUntil ([this]
                       { return !isPending(); },
                       timeoutMs);
}
} // namespace zufx
