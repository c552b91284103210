#include "plugin/PresetDirectoryWatcher.h"

#include "plugin/PresetFolders.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>

PresetDirectoryWatcher* PresetDirectoryWatcher::instance = nullptr;
juce::CriticalSection PresetDirectoryWatcher::instanceLock;
bool PresetDirectoryWatcher::creating = false;

namespace
{
bool containsSorted (const juce::Array<juce::File>& sorted, const juce::File& file)
{
    return std::binary_search (sorted.begin(), sorted.end(), file);
}

// Every preset file below the roots, each real folder walked once. A link to a folder is
// not followed: one inside the preset folders is reached without it, and one outside
// them (a link to /usr, to a network share) is not ours to walk at every scan.
juce::Array<juce::File> collectPresetFiles (const juce::Array<juce::File>& roots, const juce::String& wildcard)
{
    juce::Array<juce::File> found, folders;
    std::set<std::string> visited;
    const bool ignoreCase = !juce::File::areFileNamesCaseSensitive();

    for (int i = roots.size(); --i >= 0;)
        folders.add (roots.getReference (i));

    while (!folders.isEmpty())
    {
        const auto folder = folders.removeAndReturn (folders.size() - 1);
        char resolved[PATH_MAX];

        // A root may be a link itself, and two roots may be one folder.
        if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr || !visited.insert (resolved).second)
            continue;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto& file = entry.getFile();

            if (entry.isDirectory())
            {
                if (!file.isSymbolicLink())
                    folders.add (file);
            }
            else if (file.getFileName().matchesWildcard (wildcard, ignoreCase))
            {
                found.add (file);
            }
        }
    }

    return found;
}
} // namespace

//==============================================================================
PresetDirectoryWatcher::Thread::Thread (PresetDirectoryWatcher& ownerToUse)
    : juce::Thread ("PresetDirectoryWatcher")
    , owner (ownerToUse)
{
}

void PresetDirectoryWatcher::Thread::run()
{
    while (!threadShouldExit())
    {
        owner.update();
        wait (scanIntervalMilliseconds);
    }
}

//==============================================================================
PresetDirectoryWatcher* PresetDirectoryWatcher::getInstance()
{
    const juce::ScopedLock sl (instanceLock);

    if (instance != nullptr)
        return instance;

    if (creating)
        return nullptr;

    const juce::ScopedValueSetter<bool> creatingNow (creating, true);
    std::unique_ptr<PresetDirectoryWatcher> watcher (new PresetDirectoryWatcher()); // may throw
    watcher->thread.startThread (juce::Thread::Priority::low);
    instance = watcher.release();
    return instance;
}

PresetDirectoryWatcher* PresetDirectoryWatcher::getInstanceWithoutCreating() noexcept
{
    const juce::ScopedLock sl (instanceLock);
    return instance;
}

PresetDirectoryWatcher::PresetDirectoryWatcher()
{
    // Made here, once, so that posting from the scanning thread never races its creation.
    masterReference.getSharedPointer (this);

    folders.add (PresetFolders::getSharedPresetFolder());
    folders.add (PresetFolders::getOrCreateUserPresetFolder()); // creates it, or throws
}

PresetDirectoryWatcher::~PresetDirectoryWatcher()
{
    thread.stopThread (1000);

    {
        const juce::ScopedLock sl (instanceLock);

        if (instance == this)
            instance = nullptr;
    }

    masterReference.clear();
}

//==============================================================================
void PresetDirectoryWatcher::update()
{
    // One listing at a time, so that an older one never replaces a newer. The lock that
    // registration and the file notes take is not held while the folders are walked.
    const juce::ScopedLock scanning (scanLock);

    for (;;)
    {
        int changesBefore;
        juce::Array<juce::File> roots;
        {
            const juce::ScopedLock sl (lock);
            changesBefore = notedChanges;
            roots = folders;
        }

        auto current = collectPresetFiles (roots, juce::String ("*") + PresetFolders::presetFileExtension);
        current.sort();

        for (int i = current.size(); --i > 0;)
            if (current.getReference (i) == current.getReference (i - 1))
                current.remove (i);

        const juce::ScopedLock sl (lock);

        // A file noted meanwhile may be missing from this listing: list again rather than
        // report it removed.
        if (notedChanges != changesBefore)
            continue;

        juce::Array<juce::File> added, removed;

        for (const auto& file : lastScan)
            if (!containsSorted (current, file))
                removed.add (file);

        for (const auto& file : current)
            if (!containsSorted (lastScan, file))
                added.add (file);

        if (added.isEmpty() && removed.isEmpty())
            return;

        lastScan = std::move (current);
        tell (added, removed);
        return;
    }
}

void PresetDirectoryWatcher::fileChanged (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    ++notedChanges;

    const auto index = (int) (std::lower_bound (lastScan.begin(), lastScan.end(), file) - lastScan.begin());
    const bool listed = index < lastScan.size() && lastScan.getReference (index) == file;
    const bool exists = file.existsAsFile() && file.hasFileExtension (PresetFolders::presetFileExtension);

    if (exists && !listed)
    {
        lastScan.insert (index, file);
        tell ({file}, {});
    }
    else if (!exists && listed)
    {
        lastScan.remove (index);
        tell ({}, {file});
    }
}

void PresetDirectoryWatcher::tell (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        notifyListeners (added, removed);
        return;
    }

    juce::WeakReference<PresetDirectoryWatcher> weakThis (this);
    juce::MessageManager::callAsync ([weakThis, added, removed]
                                     {
                                         if (auto* watcher = weakThis.get())
                                             watcher->notifyListeners (added, removed); });
}

void PresetDirectoryWatcher::notifyListeners (const juce::Array<juce::File>& added,
                                              const juce::Array<juce::File>& removed)
{
    // Held while calling, so that a listener removed from another thread is never called
    // after its removal returned.
    const juce::ScopedLock sl (lock);
    listeners.call ([&] (Listener& l)
                    { l.presetDirectoryChanged (added, removed); });
}

//==============================================================================
void PresetDirectoryWatcher::addListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.add (listener);
}

void PresetDirectoryWatcher::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.remove (listener);
}

void PresetDirectoryWatcher::addListenerAndReplayLastScan (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.add (listener);
    listener->presetDirectoryChanged (lastScan, {});
}

juce::Array<juce::File> PresetDirectoryWatcher::getLastScan() const
{
    const juce::ScopedLock sl (lock);
    return lastScan;
}

juce::Array<juce::File> PresetDirectoryWatcher::getFolders() const
{
    const juce::ScopedLock sl (lock);
    return folders;
}
