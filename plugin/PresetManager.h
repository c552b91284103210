#pragma once

#include "dsp/MessageThreadFlags.h"
#include "plugin/PresetChangeListener.h"
#include "plugin/PresetDirectoryWatcher.h"
#include "plugin/PresetException.h"
#include "plugin/PresetFile.h"
#include "plugin/PresetFolders.h"
#include "plugin/PresetInfo.h"
#include "plugin/PresetTarget.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <utility>

/** The user-preset system of one processor: the list of presets (Default, the user's
    preset files, the machine-wide ones), the current preset and whether it has been
    modified since it was applied. It saves and applies presets and tells the preset
    views about every change.

    The list, the current preset and the flags may be read from any thread (the host
    saves state on its own threads) through the getters, which return copies. Saving,
    loading and list changes happen on the message thread. */
class PresetManager : public juce::AudioProcessorListener,
                      public PresetDirectoryWatcher::Listener
{
public:
    /** Made by the processor's init, after its parameters and graph exist. Starts with
        what the folder watcher has listed so far and never waits for a listing: the rest
        of the list follows on the message thread. A preset folder that cannot be created
        leaves the manager working with Default alone and no watcher. */
    explicit PresetManager (PresetTarget& target);
    ~PresetManager() override;

    //==============================================================================
    /** Copies of the list (in its order), the current entry and the modified flag. */
    juce::Array<PresetInfo> getPresets() const;
    PresetInfo getCurrentPreset() const;
    bool isModified() const noexcept { return modified.load(); }

    /** First entry whose name equals the given one, else the first whose name differs
        only in case, with a group equal to the given one ignoring case; an empty group
        matches every group. Id 0 when there is none. Any thread. */
    PresetInfo findPreset (const juce::String& group, const juce::String& name) const;

    /** The preset a host's saved state names. The file it records (fileRecordOf) comes
        first; a state without one, or whose file is gone, names the preset by group and
        name (findPreset), and when the list holds no entry of exactly that name the file
        they lead to is taken. A file not listed yet (the first listing of a large folder
        is still on its way) becomes an entry, and the watcher is told of it. Only a
        preset file inside its preset folder is ever taken. Any thread. */
    PresetInfo findStoredPreset (const juce::String& group, const juce::String& name,
                                 const juce::String& recordedFolder = {}, const juce::String& recordedFile = {});

    /** How a state records the entry's file: the root it lies in (userFolderRecord or
        sharedFolderRecord) and its path below it, escaped (PresetFile::escapeRelativePath);
        two empty strings for Default. */
    static std::pair<juce::String, juce::String> fileRecordOf (const PresetInfo& info);

    /** The preset file a state's record leads to, or File() when it leads outside its
        folder, to no preset file, or to nothing. */
    static juce::File recordedPresetFile (const juce::String& recordedFolder, const juce::String& recordedFile);

    /** First entry with that id, or an entry with id 0. Any thread. */
    PresetInfo getPreset (int id) const;

    //==============================================================================
    /** What a save under a typed name does, as the save dialog shows it and savePreset
        does it. */
    struct SaveTarget
    {
        enum class Action
        {
            saveNew,   // writes a file that does not exist
            overwrite, // replaces an existing file
            refused
        };

        Action action = Action::refused;
        juce::File file;          // the file written; none when refused
        juce::String label;       // how the list shows that file (PresetInfo::getLabel)
        juce::String refusal;     // why the name cannot be saved, when refused
        bool libraryName = false; // a new file under the name of Default or a shared preset
    };

    /** The one answer to "which file does a save under this name write": the loaded user
        preset's own file when the name is its name (whatever characters it holds, listed
        still or not); else the user preset file of exactly that name; else the first listed
        user preset shown under that name, then one whose name differs only in case; else a
        new file, for a name the rules of new names (checkPresetName) allow. Any thread. */
    SaveTarget findSaveTarget (const juce::String& name) const;

    /** Writes the current state to the file findSaveTarget (name) gives and makes it
        current. Throws PresetException with the refusal for a name that cannot be saved,
        when the folder cannot be created or the file cannot be written. */
    void savePreset (const juce::String& name);

    /** The same for a target findSaveTarget gave, so that a caller writes the very file
        it checked (the save dialog, the file its words named). */
    void savePreset (const SaveTarget& chosen);

    /** Applies the entry and makes it current. Throws PresetException ("Invalid preset
        id", the parse error of the file, or why the processor refuses its state) before
        changing anything. Message thread. */
    void setCurrentPreset (int id);

    /** Marks an existing entry current without touching parameters (state restore,
        undo of a load). Throws PresetException "Invalid preset id" for an unknown id. */
    void setCurrentPresetWithoutChangingParameters (int id, bool isModified);

    /** Puts back a state remembered before a load (undo of a load): at once, or through
        the processor's faded state change when that is selected. Its parameter changes
        do not count as changes of the preset. Message thread. */
    void restoreState (const juce::XmlElement& state);

    /** Tells the listeners that a load through the editor failed (LoadPresetAction). */
    void reportLoadError (const juce::String& message);

    void addListener (PresetChangeListener* listener);
    void removeListener (PresetChangeListener* listener);

    /** When set, loads and undone loads go through the processor's faded state change. */
    void setLoadWithFade (bool shouldFade) noexcept { loadWithFade = shouldFade; }
    bool getLoadWithFade() const noexcept { return loadWithFade.load(); }

    //==============================================================================
    /** The empty string when the name can be the name of a new user preset file, else
        the reason. */
    static juce::String checkPresetName (const juce::String& name);

    /** getUserPresetDirectory() / (name + ".Kelopr") for a new name. Throws what
        getUserPresetDirectory throws, and PresetException for a name that checkPresetName
        refuses. */
    static juce::File getUserPresetFile (const juce::String& name);

    /** The machine-wide preset folder of this deliverable; never created. */
    static juce::File getSharedPresetDirectory();

    /** The user's preset folder of this deliverable, created (with its parents) when
        missing; throws PresetException when that fails. */
    static juce::File getUserPresetDirectory();

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void presetDirectoryChanged (const juce::Array<juce::File>& added,
                                 const juce::Array<juce::File>& removed) override;

    //==============================================================================
    static constexpr int noPresetId = 0;
    static constexpr int defaultPresetId = 1;
    static constexpr int firstFilePresetId = 1000;
    static constexpr float modifiedThreshold = 1.0e-5f;
    static constexpr const char* fileExtension = PresetFolders::presetFileExtension;
    static constexpr const char* defaultPresetName = "Default";
    static constexpr const char* factoryGroup = "Factory Presets";
    static constexpr const char* userGroup = "User Presets";
    static constexpr int maximumNameLength = 80;
    /** Characters a new preset name may not hold (our rule; on Linux a file name can
        hold all but '/'). */
    static constexpr const char* illegalNameCharacters = "\"#@,;:<>*^|?\\/";
    /** What a listed name shows in place of a code point no state can hold. */
    static constexpr juce::juce_wchar replacementCharacter = PresetFile::replacementCharacter;
    /** A state's record of the folder a preset file lies in. */
    static constexpr const char* userFolderRecord = "user";
    static constexpr const char* sharedFolderRecord = "shared";

private:
    PresetInfo findPresetNamed (const juce::String& group, const juce::String& name, bool ignoringCase) const;
    PresetInfo findPresetFile (const juce::File& file) const;
    static juce::File storedPresetFile (const juce::String& group, const juce::String& name);
    /** The listed entry of a file found for a state, listed now when it was not. */
    PresetInfo takeStoredFile (const juce::File& file);
    std::shared_ptr<juce::XmlElement> readPresetFile (const PresetInfo& info) const;
    /** False when the processor refused the state, which then changed nothing. */
    bool applyPreset (const PresetInfo& info, const juce::XmlElement* state);
    void presetRefused (const PresetInfo& info, const PresetInfo& previous, bool wasModified);
    static juce::String refusal (const PresetInfo& info);
    void applyState (const juce::XmlElement& state);
    void rememberCurrentValues();
    void insertSorted (const PresetInfo& info);
    bool removeFileEntries (const juce::Array<juce::File>& removed);
    bool addFileEntries (const juce::Array<juce::File>& added);
    void sendListChanged();
    void sendCurrentPresetChanged();
    void sendModifiedChanged();

    PresetTarget& target;
    juce::AudioProcessor& processor;
    std::atomic<bool> loadWithFade{false};

    mutable juce::CriticalSection listLock; // guards presets, currentPreset and nextPresetId
    juce::Array<PresetInfo> presets;
    PresetInfo currentPreset;
    int nextPresetId = firstFilePresetId;

    // One slot per parameter, fixed at construction, read by whichever thread changes a parameter.
    std::unique_ptr<std::atomic<float>[]> loadedValues;
    // The steps a switch or choice plays (0 for a continuous parameter), per parameter.
    std::unique_ptr<int[]> playedSteps;
    int numLoadedValues = 0;

    std::atomic<bool> modified{false};
    std::atomic<bool> loading{false};

    juce::ListenerList<PresetChangeListener> listeners;
    bool registeredWithWatcher = false;

    // The modified flag raised on another thread (the audio thread among them) is
    // reported from here on the message thread. Last, so that it goes first.
    zufx::MessageThreadFlags modifiedReport{[this] (std::uint32_t)
                                            { sendModifiedChanged(); }};

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
