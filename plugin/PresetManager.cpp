#include "plugin/PresetManager.h"

#include "plugin/PresetFolders.h"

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
} // namespace

//==============================================================================
PresetManager::PresetManager (KeloAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    masterReference.getSharedPointer (this);

    PresetInfo defaultPreset;
    defaultPreset.id = defaultPresetId;
    defaultPreset.group = factoryGroup;
    defaultPreset.name = defaultPresetName;
    defaultPreset.isBuiltIn = true;
    presets.add (defaultPreset);
    currentPreset = defaultPreset;
}

PresetManager::~PresetManager()
{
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

    for (const auto& p : presets)
        if (p.name.equalsIgnoreCase (name) && (group.isEmpty() || p.group.equalsIgnoreCase (group)))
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

//==============================================================================
void PresetManager::savePreset (const juce::String&) {}
void PresetManager::setCurrentPreset (int) {}
void PresetManager::setCurrentPresetWithoutChangingParameters (int, bool) {}
void PresetManager::audioProcessorParameterChanged (juce::AudioProcessor*, int, float) {}

void PresetManager::reportLoadError (const juce::String& message)
{
    listeners.call ([&] (PresetChangeListener& l) { l.presetLoadFailed (message); });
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
        if (c < 0x20 || c == 0x7f)
            return "Preset name cannot contain control characters";

    if (name.startsWithChar ('.') || name.startsWithChar ('~'))
        return "Preset name cannot start with '.' or '~'";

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
    auto folder = PresetFolders::getUserPresetFolder();

    if (! folder.exists())
    {
        auto result = folder.createDirectory();

        if (result.failed())
            throw PresetException ("Failed to create preset directory '" + folder.getFullPathName() + "' : " + result.getErrorMessage());
    }

    return folder;
}

//==============================================================================
void PresetManager::presetDirectoryChanged (const juce::Array<juce::File>& added,
                                            const juce::Array<juce::File>& removed)
{
    bool changed = false;

    {
        const juce::ScopedLock sl (listLock);

        if (! removed.isEmpty())
        {
            for (int i = presets.size(); --i >= 0;)
            {
                const auto& p = presets.getReference (i);

                if (! p.isBuiltIn && removed.contains (p.file))
                {
                    presets.remove (i);
                    changed = true;
                }
            }
        }

        const auto sharedFolder = getSharedPresetDirectory();
        const auto userFolder = PresetFolders::getUserPresetFolder();

        for (const auto& file : added)
        {
            bool known = false;

            for (const auto& p : presets)
                if (p.id != noPresetId && ! p.isBuiltIn && p.file == file)
                    known = true;

            if (known)
                continue;

            PresetInfo info;
            info.name = file.getFileNameWithoutExtension();
            info.file = file;
            info.isBuiltIn = false;

            if (file.isAChildOf (sharedFolder))
            {
                info.isUserPreset = false;
                info.group = file.getParentDirectory().getRelativePathFrom (sharedFolder);
            }
            else if (file.isAChildOf (userFolder))
            {
                info.isUserPreset = true;
                info.group = userGroup;
            }
            else
            {
                continue; // neither folder: not ours to list
            }

            info.id = nextPresetId++;
            insertSorted (info);
            changed = true;
        }
    }

    if (changed)
        sendListChanged();
}

void PresetManager::insertSorted (const PresetInfo& info)
{
    PresetOrder order;
    presets.addSorted (order, info);
}

void PresetManager::sendListChanged()
{
    listeners.call ([] (PresetChangeListener& l) { l.presetListChanged(); });
}

void PresetManager::sendCurrentPresetChanged()
{
    const auto current = getCurrentPreset();
    const bool isNowModified = modified.load();
    listeners.call ([&] (PresetChangeListener& l) { l.currentPresetChanged (current); });
    listeners.call ([&] (PresetChangeListener& l) { l.presetModifiedChanged (isNowModified); });
}
