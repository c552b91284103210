#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

/** The one object per loaded bundle that looks for preset files: a low-priority thread
    rescans the shared and the user preset folder every 2 s and tells the preset
    managers, on the message thread, which files appeared and which vanished.

    lastScan is the one truth the lists follow. Every change to it (a scan's, or a file
    this process noted) joins one queue in the order it was made, and the message thread
    hands the queue on whole and in that order, so that a later change never overtakes
    an earlier one: whatever a manager adds on its own is followed by a note of that
    file, and once the queue is empty every list holds what lastScan holds. */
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
        The folders are walked without holding the lock that registration takes. A file
        noted during the walk is looked at again when it ends, rather than walking anew,
        so that steady saves cannot keep a listing from finishing. */
    void update();

    /** A preset file this process has just written, deleted or listed on its own: the
        listeners hear whether it exists (at once, after every earlier change, on the
        message thread) without a scan of the folders. Any thread. */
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

    /** Lets a test hold a thread at a named point: "scan" (the watcher's own thread,
        before each scan, no lock held), "walked" (a scan's walk is done and not yet
        compared, no lock held), "writing" and "deleting" (a save's or a delete's folder is
        held open, the file not yet touched) and "saved" (a saved preset is in place and
        not yet noted). An empty function removes it. */
    using TestHook = std::function<void (const char* point)>;
    static void setTestHook (TestHook hook);
    static void testPoint (const char* point);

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
    struct Change
    {
        juce::Array<juce::File> added, removed;
    };

    void tell (const juce::Array<juce::File>& added, const juce::Array<juce::File>& removed);
    void deliverQueued();

    juce::CriticalSection scanLock; // held for a whole scan
    juce::CriticalSection lock;     // guards everything below, and the listeners while they are called
    juce::ListenerList<Listener> listeners;
    Thread thread{*this};
    juce::Array<juce::File> folders;
    juce::Array<juce::File> lastScan;
    std::vector<Change> queued;  // told, not yet handed on, oldest first
    bool deliveryPosted = false; // a message will hand the queue on
    bool walking = false;        // a scan is walking the folders
    juce::Array<juce::File> notedWhileWalking;

    static PresetDirectoryWatcher* instance;
    static juce::CriticalSection instanceLock;
    static bool creating;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetDirectoryWatcher)
    JUCE_DECLARE_NON_COPYABLE (PresetDirectoryWatcher)
};
