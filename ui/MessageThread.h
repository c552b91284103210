#pragma once

#include <juce_events/juce_events.h>

namespace kelo::ui
{
/** True on the message thread of an existing message manager: widgets act at
    once there and hand work over otherwise. */
inline bool isMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace kelo::ui
