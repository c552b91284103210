#include "plugin/PresetManager.h"

#include "dsp/CallAsyncSafe.h"
#include "dsp/DeveloperLog.h"
#include "plugin/PresetFile.h"
#include "plugin/PresetFolders.h"
#include "plugin/ProcessorState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
int rank (const PresetInfo& p) noexcept
{
    return p.isBuiltIn ? 0 : 2 - (p.isUserPreset ? 1 : 0);
}

// Default first, then user presets, then shared ones; group and name in natural order.
struct PresetOrder
{
    static int compareElements (const PresetInfo& a, const PresetInfo& b)
    {
        if (auto r = rank (a) - rank (b))
            return r < 0 ? -1 : 1;

        if (auto g = a.group.compareNatural (b.group))
            return g;

        return a.name.compareNatural (b.name);
    }
};

// Parameter changes made while a preset is being applied are the preset's, not the user's.
struct ScopedLoading
{
    explicit ScopedLoading (std::atomic<bool>& flagToSet)
        : flag (flagToSet)
    {
        flag = true;
    }
    ~ScopedLoading() { flag = false; }
    std::atomic<bool>& flag;
};
} // namespace

//==============================================================================
PresetManager::PresetManager (PresetTarget& targetToUse)
    : target (targetToUse)
    , processor (targetToUse.getPresetProcessor())
{
    kelo::createWeakReferenceHolder (this);

    PresetInfo defaultPreset;
    defaultPreset.id = defaultPresetId;
    defaultPreset.group = factoryGroup;
    defaultPreset.name = defaultPresetName;
    defaultPreset.isBuiltIn = true;
    presets.add (defaultPreset);

    // No scan here: the host's thread must not wait for a large or slow folder. The
    // watcher's thread lists the folders as soon as it starts and the list follows on the
    // message thread; meanwhile a further instance takes what the watcher knows.
    try
    {
        if (auto* watcher = PresetDirectoryWatcher::getInstance())
        {
            watcher->addListenerAndReplayLastScan (this);
            registeredWithWatcher = true;
        }
    }
    catch (const PresetException& e)
    {
        // No user folder (read-only home, full disk): presets stay at Default, the plug-in works on.
        DBG (e.getMessage());
        juce::ignoreUnused (e);
    }

    {
        const juce::ScopedLock sl (listLock);
        currentPreset = presets.getFirst();
    }

    modified = false;

    numLoadedValues = processor.getParameters().size();
    loadedValues.reset (new std::atomic<float>[(size_t) juce::jmax (1, numLoadedValues)]);
    playedSteps.reset (new int[(size_t) juce::jmax (1, numLoadedValues)]);

    for (int i = 0; i < numLoadedValues; ++i)
    {
        const auto* parameter = processor.getParameters().getUnchecked (i);
        playedSteps[(size_t) i] = parameter->isDiscrete() || parameter->isBoolean() ? parameter->getNumSteps() : 0;
    }
    rememberCurrentValues();

    processor.addListener (this);
}

PresetManager::~PresetManager()
{
    processor.removeListener (this);

    // Only a watcher that still exists is told; none is created on the way out.
    if (registeredWithWatcher)
        if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
            watcher->removeListener (this);

    masterReference.clear();
}

//==============================================================================
juce::Array<PresetInfo> PresetManager::getPresets() const
{
    const juce::ScopedLock sl (listLock);
    return presets;
}

PresetInfo PresetManager::getCurrentPreset() const
{
    const juce::ScopedLock sl (listLock);
    return currentPreset;
}

PresetInfo PresetManager::findPreset (const juce::String& group, const juce::String& name) const
{
    const juce::ScopedLock sl (listLock);
    const auto exact = findPresetNamed (group, name, false);
    return exact.id != noPresetId ? exact : findPresetNamed (group, name, true);
}

PresetInfo PresetManager::findPresetNamed (const juce::String& group, const juce::String& name, bool ignoringCase) const
{
    const juce::ScopedLock sl (listLock);

    for (const auto& p : presets)
        if ((ignoringCase ? p.name.equalsIgnoreCase (name) : p.name == name) && (group.isEmpty() || p.group.equalsIgnoreCase (group)))
            return p;

    return {};
}

PresetInfo PresetManager::findPresetFile (const juce::File& file) const
{
    const juce::ScopedLock sl (listLock);

    for (const auto& p : presets)
        if (!p.isBuiltIn && p.file == file)
            return p;

    return {};
}

PresetInfo PresetManager::getPreset (int id) const
{
    const juce::ScopedLock sl (listLock);

    for (const auto& p : presets)
        if (p.id == id)
            return p;

    return {};
}

PresetInfo PresetManager::findStoredPreset (const juce::String& group, const juce::String& name,
                                            const juce::String& recordedFolder, const juce::String& recordedFile)
{
    // The file the state recorded is the preset, though another shows the same name.
    if (const auto recorded = recordedPresetFile (recordedFolder, recordedFile); recorded != juce::File())
        if (const auto found = takeStoredFile (recorded); found.id != noPresetId)
            return found;

    const auto exact = findPresetNamed (group, name, false);

    if (exact.id != noPresetId)
        return exact;

    // A session loaded before the watcher's first listing arrived names a preset the list
    // does not hold yet: its file is found where group and name lead, and nowhere else.
    // It goes before a listed name that differs only in case.
    const auto stored = storedPresetFile (group, name);

    if (stored == juce::File())
        return findPresetNamed (group, name, true);

    const auto found = takeStoredFile (stored);
    return found.id != noPresetId ? found : findPresetNamed (group, name, true);
}

PresetInfo PresetManager::takeStoredFile (const juce::File& file)
{
    if (const auto listed = findPresetFile (file); listed.id != noPresetId)
        return listed;

    bool added = false;

    {
        const juce::ScopedLock sl (listLock);
        added = addFileEntries ({file});
    }

    // The watcher takes the file into its listing, so that the next scan drops the entry
    // if the file has gone by then.
    if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
        watcher->fileChanged (file);

    if (added)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            sendListChanged();
        else
            callAsyncSafe (this, [] (PresetManager* manager)
                           { manager->sendListChanged(); });
    }

    return findPresetFile (file);
}

juce::File PresetManager::storedPresetFile (const juce::String& group, const juce::String& name)
{
    const auto inUserFolder = group.equalsIgnoreCase (userGroup);
    const auto folder = inUserFolder ? PresetFolders::getUserPresetFolder() : getSharedPresetDirectory();
    const auto inGroupFolder = !inUserFolder && group != ".";

    // Any character a file name may hold, but a name never leads into another folder.
    if (name.isEmpty() || name.containsChar ('/'))
        return {};

    // A group folder deeper than the listing walks is passed over before it is split (its
    // folders' names on disk are no shorter than the names the list cleaned).
    if (inGroupFolder && folder.getFullPathName().getNumBytesAsUTF8() + 1 + group.getNumBytesAsUTF8() > PresetFolders::maximumFolderPathBytes)
        return {};

    // A name the list cleaned of code points no state holds leads to the file whose name
    // cleans to it; a group's folders are found the same way, one by one.
    auto parts = inGroupFolder ? juce::StringArray::fromTokens (group, "/", {}) : juce::StringArray();
    parts.add (name + fileExtension);
    const auto file = PresetFolders::findBelow (folder, parts, true, false);

    if (file == juce::File() || PresetFile::isBeingWritten (file.getFileName()))
        return {};

    return file;
}

std::pair<juce::String, juce::String> PresetManager::fileRecordOf (const PresetInfo& info)
{
    if (info.isBuiltIn || info.file == juce::File())
        return {};

    const auto root = info.isUserPreset ? PresetFolders::getUserPresetFolder() : getSharedPresetDirectory();

    const auto relative = PresetFolders::pathBelow (info.file, root);

    if (relative.isEmpty())
        return {};

    return {info.isUserPreset ? userFolderRecord : sharedFolderRecord, PresetFile::escapeRelativePath (relative)};
}

juce::File PresetManager::recordedPresetFile (const juce::String& recordedFolder, const juce::String& recordedFile)
{
    const auto root = recordedFolder == userFolderRecord     ? PresetFolders::getUserPresetFolder()
                      : recordedFolder == sharedFolderRecord ? getSharedPresetDirectory()
                                                             : juce::File();

    // Unescaped, a record keeps at least a third of its bytes: one that could not fit below
    // the deepest folder the listing walks is passed over unread.
    const auto longest = 3 * (PresetFolders::maximumFolderPathBytes + 1 + (size_t) PresetFile::maximumFileNameBytes);

    if (root == juce::File() || recordedFile.getNumBytesAsUTF8() > longest)
        return {};

    // A preset file as the watcher lists it, and nothing else the folder holds.
    const auto file = PresetFolders::findBelow (root, PresetFile::unescapeRelativePath (recordedFile), false, false);
    const auto fileName = file.getFileName();
    const auto isPresetName = fileName.endsWith (fileExtension) && fileName.length() > (int) std::strlen (fileExtension);

    if (file == juce::File() || !isPresetName || PresetFile::isBeingWritten (fileName))
        return {};

    return file;
}

//==============================================================================
namespace
{
/** A folder descriptor, closed on the way out. */
struct HeldFolder
{
    ~HeldFolder()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd;
};
} // namespace

void PresetManager::savePreset (const juce::String& name)
{
    savePreset (findSaveTarget (name));
}

void PresetManager::savePreset (const SaveTarget& chosen)
{
    if (chosen.action == SaveTarget::Action::refused)
        throw PresetException (chosen.refusal);

    getUserPresetDirectory(); // created when missing, else the save fails here

    const auto& file = chosen.file;

    zufx::DeveloperLog::line ("Saving " + file.getFullPathName());

    auto xml = target.getStateAsXml (true);

    if (xml == nullptr)
        throw PresetException ("Couldn't write to file '" + file.getFullPathName() + "': the plug-in has no state to write");

    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->getTagName().equalsIgnoreCase ("PRESET"))
            xml->removeChildElement (child, true);

        child = next;
    }

    // The folder as the choice reached it, held open: a folder on the way swapped for a
    // link since then does not take the file elsewhere.
    const HeldFolder holding{PresetFolders::openFolderHolding (file, PresetFolders::getUserPresetFolder())};

    if (holding.fd < 0)
        throw PresetException ("Couldn't write to file '" + file.getFullPathName() + "': its folder is no longer reached");

    PresetDirectoryWatcher::testPoint ("writing");
    PresetFile::write (*xml, file, {}, holding.fd);
    PresetDirectoryWatcher::testPoint ("saved");

    bool listChanged = false;

    {
        const juce::ScopedLock sl (listLock);
        listChanged = findPresetFile (file).id == noPresetId && addFileEntries ({file});
        currentPreset = findPresetFile (file);
        modified = false;
    }

    if (listChanged)
        sendListChanged();

    // Every instance lists the file now, after whatever the watcher told before; should
    // another program have deleted it meanwhile, the entry just added goes again.
    if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
        watcher->fileChanged (file);

    sendCurrentPresetChanged();
}

PresetManager::SaveTarget PresetManager::findSaveTarget (const juce::String& name) const
{
    const auto folder = PresetFolders::getUserPresetFolder();
    SaveTarget chosen;

    // A file the listing no longer reaches (a folder on its way made a link since it was
    // listed) is never written through: the choice goes on to the next.
    const auto reached = [&folder] (const juce::File& file)
    { return PresetFolders::isReachedWithoutLinks (file, folder); };

    auto take = [&] (const juce::File& file, const juce::String& label)
    {
        chosen.action = file.exists() ? SaveTarget::Action::overwrite : SaveTarget::Action::saveNew;
        chosen.file = file;
        chosen.label = label;
        return chosen;
    };

    auto takeFile = [&] (const juce::File& file)
    {
        const auto listed = findPresetFile (file);
        return take (file, listed.id != noPresetId ? listed.getLabel() : PresetFile::labelOf (file.getFileNameWithoutExtension()));
    };

    // The preset loaded is saved under the name it shows into its own file, whichever
    // other file shows that name too, and written anew when its file has gone.
    if (const auto current = getCurrentPreset(); !current.isBuiltIn && current.isUserPreset && current.name == name && reached (current.file))
        return take (current.file, current.getLabel());

    // The file of exactly that name, listed or not yet (a name holding '/' names none).
    const auto ownFile = name.isNotEmpty() && !name.containsChar ('/') ? PresetFile::childOf (folder, name + fileExtension) : juce::File();

    if (ownFile != juce::File() && ownFile.existsAsFile() && !PresetFile::isBeingWritten (ownFile.getFileName()) && reached (ownFile))
        return takeFile (ownFile);

    // A listed user preset shown under that name (its file's name may have been cleaned),
    // else one whose name differs only in case, keeps its own file.
    for (const auto ignoringCase : {false, true})
        if (const auto listed = findPresetNamed (userGroup, name, ignoringCase); listed.id != noPresetId && reached (listed.file))
            return take (listed.file, listed.getLabel());

    // A new file: only here do the rules of new names apply.
    {
        const juce::ScopedLock sl (listLock);
        chosen.libraryName = std::any_of (presets.begin(), presets.end(), [&name] (const PresetInfo& p)
                                          { return !p.isUserPreset && p.name.equalsIgnoreCase (name); });
    }
    chosen.refusal = checkPresetName (name);

    // A folder, or a link to one, is no preset: the rename would fail on the one and
    // replace the other.
    if (chosen.refusal.isEmpty() && ownFile.isDirectory())
        chosen.refusal = "A folder has that name";

    if (chosen.refusal.isNotEmpty())
        return chosen;

    return takeFile (ownFile);
}

void PresetManager::setCurrentPreset (int id)
{
    const auto info = getPreset (id);

    if (info.id == noPresetId)
        throw PresetException ("Invalid preset id");

    // Read and checked before anything changes, so that a bad file, or one the processor
    // would refuse, leaves state and current preset alone.
    const auto state = info.isBuiltIn ? nullptr : readPresetFile (info);

    auto makeCurrent = [this, &info]
    {
        const juce::ScopedLock sl (listLock);
        currentPreset = info;
        modified = false;
    };

    if (loadWithFade)
    {
        // Current before the change, which runs at once when nothing plays: a refusal
        // then finds it and puts the one before back.
        const auto previous = getCurrentPreset();
        const bool wasModified = modified;
        makeCurrent();
        juce::WeakReference<PresetManager> weakThis (this);
        target.enqueueStateChangeWithFade ([weakThis, info, state, previous, wasModified]
                                           {
                                                  if (auto* manager = weakThis.get())
                                                      if (! manager->applyPreset (info, state.get()))
                                                          manager->presetRefused (info, previous, wasModified); });
    }
    else
    {
        if (!applyPreset (info, state.get()))
            throw PresetException (refusal (info));

        makeCurrent();
    }

    sendCurrentPresetChanged();
}

std::shared_ptr<juce::XmlElement> PresetManager::readPresetFile (const PresetInfo& info) const
{
    const auto path = info.file.getFullPathName();
    zufx::DeveloperLog::line ("Loading " + path);

    std::shared_ptr<juce::XmlElement> root (PresetFile::read (info.file).release());

    // Any other document would reset every parameter it does not name.
    if (root->getTagName() != ProcessorState::valueTreeType)
        throw PresetException ("Error when parsing '" + path + "': unexpected root element '" + root->getTagName() + "'");

    if (const auto checked = target.checkState (*root, true); checked.failed())
        throw PresetException ("Error when parsing '" + path + "': " + checked.getErrorMessage());

    return root;
}

juce::String PresetManager::refusal (const PresetInfo& info)
{
    return "Error when parsing '" + info.file.getFullPathName() + "': the plug-in refused the preset";
}

void PresetManager::presetRefused (const PresetInfo& info, const PresetInfo& previous, bool wasModified)
{
    // Refused only once the fade had played (the check before it passed): the preset
    // shown as loaded goes back to the one before, unless another was chosen meanwhile.
    bool putBack = false;

    {
        const juce::ScopedLock sl (listLock);

        if (currentPreset.id == info.id)
        {
            currentPreset = previous;
            modified = wasModified;
            putBack = true;
        }
    }

    if (putBack)
        sendCurrentPresetChanged();

    reportLoadError (refusal (info));
}

bool PresetManager::applyPreset (const PresetInfo& info, const juce::XmlElement* state)
{
    if (info.isBuiltIn)
    {
        if (info.name != defaultPresetName)
            return true;

        const ScopedLoading scopedLoading (loading);
        target.resetParametersToDefaults();

        const auto& parameters = processor.getParameters();

        for (int i = 0; i < juce::jmin (parameters.size(), numLoadedValues); ++i)
            if (target.isParameterLoadedFromPreset (i))
                loadedValues[(size_t) i] = parameters.getUnchecked (i)->getDefaultValue();

        return true;
    }

    if (state == nullptr)
        return false;

    const ScopedLoading scopedLoading (loading);

    if (!target.setStateFromXml (*state, true))
        return false;

    rememberCurrentValues();
    return true;
}

void PresetManager::restoreState (const juce::XmlElement& state)
{
    if (!loadWithFade)
    {
        applyState (state);
        return;
    }

    std::shared_ptr<juce::XmlElement> copy (new juce::XmlElement (state));
    juce::WeakReference<PresetManager> weakThis (this);
    target.enqueueStateChangeWithFade ([weakThis, copy]
                                       {
                                              if (auto* manager = weakThis.get())
                                              {
                                                  manager->applyState (*copy);

                                                  if (! manager->modified)
                                                      manager->rememberCurrentValues();
                                              } });
}

void PresetManager::applyState (const juce::XmlElement& state)
{
    const ScopedLoading scopedLoading (loading);
    target.setStateFromXml (state, true);
}

void PresetManager::setCurrentPresetWithoutChangingParameters (int id, bool isModified)
{
    {
        const juce::ScopedLock sl (listLock);
        const auto info = getPreset (id);

        if (info.id == noPresetId)
            throw PresetException ("Invalid preset id");

        currentPreset = info;
        modified = isModified;
    }

    if (!isModified)
        rememberCurrentValues();

    if (juce::MessageManager::existsAndIsCurrentThread())
        sendCurrentPresetChanged();
    else
        callAsyncSafe (this, [] (PresetManager* manager)
                       { manager->sendCurrentPresetChanged(); });
}

void PresetManager::rememberCurrentValues()
{
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < juce::jmin (parameters.size(), numLoadedValues); ++i)
        loadedValues[(size_t) i] = parameters.getUnchecked (i)->getValue();
}

void PresetManager::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // Any thread, the audio thread included: no lock, no allocation, at most one report per load.
    if (loading || modified)
        return;

    if (!target.isParameterSavedInPreset (parameterIndex))
        return;

    const auto known = juce::isPositiveAndBelow (parameterIndex, numLoadedValues);
    const auto reference = known ? loadedValues[(size_t) parameterIndex].load() : 0.0f;
    const auto steps = known ? playedSteps[(size_t) parameterIndex] : 0;

    if (steps > 1 && std::isfinite (newValue))
    {
        // A switch or choice plays a step, whatever value between steps a host sends: a
        // switch automated at 0.3 plays off, as the preset stored it.
        auto step = [steps] (float value)
        { return (int) std::floor (juce::jlimit (0.0f, 1.0f, value) * (float) (steps - 1) + 0.5f); };

        if (step (newValue) == step (reference))
            return;
    }
    else if (std::abs (newValue - reference) <= modifiedThreshold)
    {
        return;
    }

    bool wasModified = false;

    if (!modified.compare_exchange_strong (wasModified, true))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        callAsyncSafe (this, [] (PresetManager* manager)
                       { manager->sendModifiedChanged(); });
    else
        modifiedReport.raise (1);
}

void PresetManager::reportLoadError (const juce::String& message)
{
    listeners.call ([&] (PresetChangeListener& l)
                    { l.presetLoadFailed (message); });
}

void PresetManager::addListener (PresetChangeListener* listener)
{
    listeners.add (listener);
}

void PresetManager::removeListener (PresetChangeListener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
juce::String PresetManager::checkPresetName (const juce::String& name)
{
    if (name.containsAnyOf (illegalNameCharacters))
        return juce::String ("Preset name cannot contain any of the following characters:\n") + illegalNameCharacters;

    if (name.trim().isEmpty())
        return "Preset name cannot be empty";

    for (auto c : name)
        if (PresetFile::isControlCharacter (c))
            return "Preset name cannot contain control characters";

    if (name.startsWithChar ('.') || name.startsWithChar ('~'))
        return "Preset name cannot start with '.' or '~'";

    // A state could not store it (a surrogate comes from broken text, never from a key).
    if (PresetFile::hasCodePointOutsideUnicode (name))
        return "Preset name cannot contain characters outside Unicode (such as surrogates)";

    if (name.length() > maximumNameLength)
        return "Preset name cannot be longer than " + juce::String (maximumNameLength) + " characters";

    // A file name has at most 255 bytes, and the file is written under a longer name first.
    if (name.getNumBytesAsUTF8() + std::strlen (fileExtension) + std::strlen (PresetFile::partialSuffix) > PresetFile::maximumFileNameBytes)
        return "Preset name is too long for a file name";

    return {};
}

juce::File PresetManager::getUserPresetFile (const juce::String& name)
{
    auto problem = checkPresetName (name);

    if (problem.isNotEmpty())
        throw PresetException (problem);

    return getUserPresetDirectory().getChildFile (name + fileExtension);
}

juce::File PresetManager::getSharedPresetDirectory()
{
    return PresetFolders::getSharedPresetFolder();
}

juce::File PresetManager::getUserPresetDirectory()
{
    return PresetFolders::getOrCreateUserPresetFolder();
}

//==============================================================================
void PresetManager::presetDirectoryChanged (const juce::Array<juce::File>& added,
                                            const juce::Array<juce::File>& removed)
{
    bool changed = false;

    {
        const juce::ScopedLock sl (listLock);
        changed = removeFileEntries (removed);
        changed = addFileEntries (added) || changed;
    }

    if (changed)
        sendListChanged();
}

// Sorted lookups throughout: a folder of tens of thousands of presets arrives in one call.
bool PresetManager::removeFileEntries (const juce::Array<juce::File>& removed)
{
    if (removed.isEmpty())
        return false;

    auto gone = removed;
    gone.sort();
    const auto before = presets.size();
    presets.removeIf ([&] (const PresetInfo& p)
                      { return !p.isBuiltIn && std::binary_search (gone.begin(), gone.end(), p.file); });
    return presets.size() != before;
}

bool PresetManager::addFileEntries (const juce::Array<juce::File>& added)
{
    if (added.isEmpty())
        return false;

    // A save or a note brings one file: a pass over the list beats sorting it.
    const bool few = added.size() <= 16;
    std::vector<juce::File> known;

    if (!few)
    {
        known.reserve ((size_t) presets.size());

        for (const auto& p : presets)
            if (p.id != noPresetId && !p.isBuiltIn)
                known.push_back (p.file);

        std::sort (known.begin(), known.end());
    }

    auto isKnown = [&] (const juce::File& file)
    {
        if (!few)
            return std::binary_search (known.begin(), known.end(), file);

        return std::any_of (presets.begin(), presets.end(), [&] (const PresetInfo& p)
                            { return p.id != noPresetId && !p.isBuiltIn && p.file == file; });
    };

    const auto sharedFolder = getSharedPresetDirectory();
    const auto userFolder = PresetFolders::getUserPresetFolder();
    std::vector<PresetInfo> entries;

    // The current preset's file, dropped and listed again, gets its id back.
    const bool currentListed = std::any_of (presets.begin(), presets.end(), [this] (const PresetInfo& p)
                                            { return p.id == currentPreset.id; });
    const bool currentIdFree = !currentListed && currentPreset.id >= firstFilePresetId;

    for (const auto& file : added)
    {
        if (isKnown (file))
            continue;

        // The names a state will store, clean of what it cannot hold; the file stays the
        // real one, whatever its name's bytes.
        PresetInfo info;
        info.name = PresetFile::cleanName (file.getFileNameWithoutExtension());
        if (const auto label = PresetFile::labelOf (file.getFileNameWithoutExtension()); label != info.name)
            info.label = label;
        info.file = file;
        info.isBuiltIn = false;

        if (const auto below = PresetFolders::pathBelow (file, sharedFolder); below.isNotEmpty())
        {
            info.isUserPreset = false;
            const auto folder = below.containsChar ('/') ? below.upToLastOccurrenceOf ("/", false, false) : juce::String (".");
            info.group = PresetFile::cleanName (folder);
            if (const auto label = PresetFile::labelOf (folder); label != info.group)
                info.groupLabel = label;
        }
        else if (PresetFolders::pathBelow (file, userFolder).isNotEmpty())
        {
            info.isUserPreset = true;
            info.group = userGroup;
        }
        else
        {
            continue; // neither folder: not ours to list
        }

        info.id = currentIdFree && file == currentPreset.file ? currentPreset.id : nextPresetId++;
        entries.push_back (std::move (info));
    }

    if (entries.empty())
        return false;

    if (few)
    {
        for (const auto& entry : entries)
            insertSorted (entry);

        return true;
    }

    // The same order as inserting them one by one, each after its equals: the new entries
    // keep their order among themselves and follow equal entries already listed.
    auto less = [] (const PresetInfo& a, const PresetInfo& b)
    { return PresetOrder::compareElements (a, b) < 0; };
    std::stable_sort (entries.begin(), entries.end(), less);

    juce::Array<PresetInfo> merged;
    merged.ensureStorageAllocated (presets.size() + (int) entries.size());
    auto next = entries.begin();

    for (const auto& p : presets)
    {
        while (next != entries.end() && less (*next, p))
            merged.add (std::move (*next++));

        merged.add (p);
    }

    while (next != entries.end())
        merged.add (std::move (*next++));

    presets.swapWith (merged);
    return true;
}

void PresetManager::insertSorted (const PresetInfo& info)
{
    PresetOrder order;
    presets.addSorted (order, info);
}

void PresetManager::sendListChanged()
{
    listeners.call ([] (PresetChangeListener& l)
                    { l.presetListChanged(); });
}

void PresetManager::sendCurrentPresetChanged()
{
    const auto current = getCurrentPreset();
    listeners.call ([&] (PresetChangeListener& l)
                    { l.currentPresetChanged (current); });
    sendModifiedChanged();
}

void PresetManager::sendModifiedChanged()
{
    // The flag as it is now: a message posted before a load must not undo what the load said.
    const bool isNowModified = modified.load();
    listeners.call ([&] (PresetChangeListener& l)
                    { l.presetModifiedChanged (isNowModified); });
}
