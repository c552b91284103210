#pragma once

#include <juce_events/juce_events.h>

/** The one object per loaded bundle that looks for preset files: a low-priority thread
    rescans the shared and the user preset folder every 2 s and tells the preset
    managers, on the message thread, which files appeared and which vanished. */
class PresetDirectoryWatcher : public juce::DeletedAtShutdown
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetDirectoryChanged (const juce::Array<juce::File>& added,
                                             const juce::Array<juce::File>& removed) = 0;
    };

    /** The bundle's watcher, created on first use. Creating it creates the user preset
        folder and throws PresetException when that fails (no instance is kept then, and
        the next call tries again). */
    static PresetDirectoryWatcher* getInstance();

    /** The watcher when one exists, else null; never creates one. */
    static PresetDirectoryWatcher* getInstanceWithoutCreating() noexcept;

    ~PresetDirectoryWatcher() override;

    /** One scan on the calling thread; listeners hear of a change on the message thread.
        The folders are walked without holding the lock that registration takes. */
    void update();

    /** A preset file this process has just written or deleted: the listeners hear of it
        (at once on the message thread) without a scan of the folders. */
    void fileChanged (const juce::File& file);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Registers the listener and, under the same lock, calls its presetDirectoryChanged
        at once (on the calling thread) with every file of the last scan as added, so
        that no change can slip between the two. */
    void addListenerAndReplayLastScan (Listener* listener);

    juce::Array<juce::File> getLastScan() const;
    juce::Array<juce::File> getFolders() const;

    static constexpr int scanIntervalMilliseconds = 2000;

private:
    class Thread : public juce::Thread
    {
    public:
        explicit Thread (PresetDirectoryWatcher& ownerToUse);
        void run() override;

    private:
        PresetDirectoryWatcher& owner;
    };

    PresetDirectoryWatcher();
    void tell (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed);
    void notifyListeners (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed);

    juce::CriticalSection scanLock; // held for a whole scan
    juce::CriticalSection lock;     // guards folders, lastScan, notedChanges and the listeners
    juce::ListenerList<Listener> listeners;
    Thread thread{*this};
    juce::Array<juce::File> folders;
    juce::Array<juce::File> lastScan;
    int notedChanges = 0;

    static PresetDirectoryWatcher* instance;
    static juce::CriticalSection instanceLock;
    static bool creating;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetDirectoryWatcher)
    JUCE_DECLARE_NON_COPYABLE (PresetDirectoryWatcher)
};
