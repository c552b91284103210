#pragma once

#include "plugin/PresetDirectoryWatcher.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace kelotest
{
/** For its lifetime the watcher's own thread lists nothing: what the lists hold comes
    from the scans a test makes. */
struct HeldWatcherScans
{
    HeldWatcherScans()
    {
        PresetDirectoryWatcher::setTestHook ([released = released] (const char* point)
                                             {
                                                 if (std::strcmp (point, "scan") == 0)
                                                     while (! *released && ! juce::Thread::currentThreadShouldExit())
                                                         juce::Thread::sleep (5); });
        // Waits for a scan the thread may be making; its next one is held.
        PresetDirectoryWatcher::getInstance()->update();
    }
    ~HeldWatcherScans()
    {
        *released = true;
        PresetDirectoryWatcher::setTestHook ({});
    }
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>> (false);
};
} // namespace kelotest
