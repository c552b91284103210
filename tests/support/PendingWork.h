#pragma once

#include "TestHelpers.h"
#include "dsp/MessageThreadFlags.h"

#include <memory>

namespace kelotest
{
/** Delivers on the message thread, whatever the load, what is owed to it so far: the work
    raised with MessageThreadFlags, then every message posted before (a click, an
    AsyncUpdater, a change message, callAsync: the queue is first in, first out), and once
    more what that work raised or posted in turn. A timer that is not yet due does not run:
    wait for what it brings with pumpUntil. */
inline void deliverPendingWork()
{
    for (int round = 0; round < 2; ++round)
    {
        zufx::MessageThreadFlags::runRaisedWork();
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached]
                                         { *reached = true; });
        pumpUntil ([&reached]
                   { return *reached; });
    }
}
} // namespace kelotest
