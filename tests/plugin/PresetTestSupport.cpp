#include "PresetTestSupport.h"

#include "support/TestHelpers.h"

namespace kelotest
{
void clearPresetFolders()
{
    for (auto folder : {PresetManager::getSharedPresetDirectory(), PresetManager::getUserPresetDirectory()})
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }

    if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
        watcher->update();

    pumpMessages (10);
}

juce::StringArray namesOf (const juce::Array<PresetInfo>& presets)
{
    juce::StringArray names;

    for (const auto& p : presets)
        names.add (p.name);

    return names;
}
} // namespace kelotest
