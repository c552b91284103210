#include "plugin/PresetDirectoryWatcher.h"

#include "plugin/PresetFile.h"
#include "plugin/PresetFolders.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

PresetDirectoryWatcher* PresetDirectoryWatcher::instance = nullptr;
juce::CriticalSection PresetDirectoryWatcher::instanceLock;
bool PresetDirectoryWatcher::creating = false;

namespace
{
bool containsSorted (const juce::Array<juce::File>& sorted, const juce::File& file)
{
    return std::binary_search (sorted.begin(), sorted.end(), file);
}

// A file still being written is not a preset yet: it is listed under its final name,
// once its writer has renamed it into place.
bool isPresetFile (const juce::File& file)
{
    return file.existsAsFile() && file.hasFileExtension (PresetFolders::presetFileExtension) && !PresetFile::isBeingWritten (file.getFileName());
}

enum class EntryType
{
    folder,
    file,
    other
};

// What a folder entry is, from the listing itself where the file system says (no call per
// file), else from lstat. Whatever is not a folder counts as a file, so that loading a
// FIFO or a dangling link says what is wrong with it; a link that leads to a folder is
// neither, as it is never followed.
EntryType typeOf (const dirent& entry, const std::string& path)
{
    auto type = entry.d_type;
    struct stat status
    {
    };

    if (type == DT_UNKNOWN)
    {
        if (::lstat (path.c_str(), &status) != 0)
            return EntryType::other;
        type = S_ISDIR (status.st_mode) ? DT_DIR : S_ISLNK (status.st_mode) ? DT_LNK
                                                                            : DT_REG;
    }

    if (type == DT_DIR)
        return EntryType::folder;
    if (type == DT_LNK && ::stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode))
        return EntryType::other;
    return EntryType::file;
}

// Every preset file below the roots, each real folder walked once. A link to a folder is
// not followed: one inside the preset folders is reached without it, and one outside
// them (a link to /usr, to a network share) is not ours to walk at every scan.
juce::Array<juce::File> collectPresetFiles (const juce::Array<juce::File>& roots, const juce::String& extension)
{
    juce::Array<juce::File> found;
    std::vector<std::string> folders;
    std::set<std::string> visited;
    const bool ignoreCase = !juce::File::areFileNamesCaseSensitive();
    unsigned entries = 0;

    for (int i = roots.size(); --i >= 0;)
        folders.push_back (roots.getReference (i).getFullPathName().toStdString());

    while (!folders.empty())
    {
        const auto folder = std::move (folders.back());
        folders.pop_back();
        char resolved[PATH_MAX];

        // A root may be a link itself, and two roots may be one folder.
        if (::realpath (folder.c_str(), resolved) == nullptr || !visited.insert (resolved).second)
            continue;

        auto* directory = ::opendir (folder.c_str());

        if (directory == nullptr)
            continue;

        while (const auto* entry = ::readdir (directory))
        {
            // The watcher's thread asked to stop (the bundle is unloading): the host need
            // not wait for the rest of a large folder.
            if ((++entries & 255) == 0 && juce::Thread::currentThreadShouldExit())
            {
                ::closedir (directory);
                return {};
            }

            const std::string name (entry->d_name);

            // A name JUCE's strings cannot carry unchanged could not be opened again.
            if (name == "." || name == ".." || !PresetFile::isUsableFileName (name.data(), name.size()))
                continue;

            const auto path = folder + "/" + name;
            const auto type = typeOf (*entry, path);

            // No deeper than a path the system opens: a state's record stops there too.
            if (type == EntryType::folder && path.size() <= PresetFolders::maximumFolderPathBytes)
                folders.push_back (path);
            else if (type == EntryType::file && name.size() > extension.getNumBytesAsUTF8())
            {
                const auto fileName = PresetFile::textOfBytes (name);

                if ((ignoreCase ? fileName.endsWithIgnoreCase (extension) : fileName.endsWith (extension)) && !PresetFile::isBeingWritten (fileName))
                    found.add (juce::File (PresetFile::textOfBytes (path)));
            }
        }

        ::closedir (directory);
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
        testPoint ("scan");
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
    // Waited for however long it takes, never killed: JUCE kills a thread by cancelling
    // it, and its catch-all around run() then aborts the host. The walk looks at the
    // stop request every 256 entries, so on an idle machine it ends within milliseconds.
    thread.stopThread (-1);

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
    juce::Array<juce::File> roots;

    {
        const juce::ScopedLock sl (lock);
        roots = folders;
        walking = true;
        notedWhileWalking.clearQuick();
    }

    auto current = collectPresetFiles (roots, PresetFolders::presetFileExtension);
    testPoint ("walked");

    const juce::ScopedLock sl (lock);
    walking = false;

    if (juce::Thread::currentThreadShouldExit())
        return; // cut short: not a listing to compare

    current.sort();

    for (int i = current.size(); --i > 0;)
        if (current.getReference (i) == current.getReference (i - 1))
            current.remove (i);

    // The walk may have passed a file noted meanwhile before or after it changed: what
    // the file is now decides.
    for (const auto& file : notedWhileWalking)
    {
        const auto index = (int) (std::lower_bound (current.begin(), current.end(), file) - current.begin());
        const bool listed = index < current.size() && current.getReference (index) == file;
        const bool exists = isPresetFile (file);

        if (exists && !listed)
            current.insert (index, file);
        else if (!exists && listed)
            current.remove (index);
    }

    notedWhileWalking.clearQuick();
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
}

void PresetDirectoryWatcher::fileChanged (const juce::File& file)
{
    const juce::ScopedLock sl (lock);

    if (walking)
        notedWhileWalking.add (file);

    const auto index = (int) (std::lower_bound (lastScan.begin(), lastScan.end(), file) - lastScan.begin());
    const bool listed = index < lastScan.size() && lastScan.getReference (index) == file;
    const bool exists = isPresetFile (file);

    if (exists && !listed)
    {
        lastScan.insert (index, file);
        tell ({file}, {});
    }
    else if (!exists)
    {
        // Told even when the last scan did not hold it: a manager may list it on its own.
        if (listed)
            lastScan.remove (index);

        tell ({}, {file});
    }
}

void PresetDirectoryWatcher::tell (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed)
{
    queued.push_back ({added, removed});

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        deliverQueued();
        return;
    }

    if (deliveryPosted)
        return;

    juce::WeakReference<PresetDirectoryWatcher> weakThis (this);
    deliveryPosted = juce::MessageManager::callAsync ([weakThis]
                                                      {
                                                          if (auto* watcher = weakThis.get())
                                                              watcher->deliverQueued(); });
}

void PresetDirectoryWatcher::deliverQueued()
{
    // Held while calling, so that a listener removed from another thread is never called
    // after its removal returned, and no change is queued halfway through.
    const juce::ScopedLock sl (lock);
    deliveryPosted = false;

    if (queued.empty())
        return;

    Change change;

    if (queued.size() == 1)
    {
        change = std::move (queued.front());
    }
    else
    {
        // Several changes in a row: the last word on each file is all a list needs.
        std::map<juce::File, bool> last;

        for (const auto& c : queued)
        {
            for (const auto& file : c.removed)
                last[file] = false;
            for (const auto& file : c.added)
                last[file] = true;
        }

        for (const auto& [file, exists] : last)
            (exists ? change.added : change.removed).add (file);
    }

    queued.clear();
    listeners.call ([&] (Listener& l)
                    { l.presetDirectoryChanged (change.added, change.removed); });
}

//==============================================================================
namespace
{
juce::CriticalSection testHookLock;
PresetDirectoryWatcher::TestHook testHook;
} // namespace

void PresetDirectoryWatcher::setTestHook (TestHook hook)
{
    const juce::ScopedLock sl (testHookLock);
    testHook = std::move (hook);
}

void PresetDirectoryWatcher::testPoint (const char* point)
{
    TestHook hook;
    {
        const juce::ScopedLock sl (testHookLock);
        hook = testHook;
    }

    if (hook)
        hook (point);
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
