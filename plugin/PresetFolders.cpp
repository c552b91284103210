#include "plugin/PresetFolders.h"

#include "plugin/PresetException.h"
#include "plugin/ResourceTable.h"

namespace
{
#if !JUCE_MAC
// An XDG variable counts only when it holds an absolute path; relative ones are to be ignored.
juce::File xdgFolder (const char* variable, const juce::String& fallback)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

    if (juce::String (variable) == "XDG_DATA_DIRS")
        value = value.upToFirstOccurrenceOf (":", false, false);

    value = value.trim();

    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File (fallback);
}
#endif
} // namespace

juce::File PresetFolders::getApplicationSupportFolder (Scope scope)
{
#if JUCE_MAC
    return juce::File (scope == Scope::user ? "~/Library" : "/Library").getChildFile ("Application Support");
#else
    if (scope == Scope::user)
        return xdgFolder ("XDG_CONFIG_HOME", "~/.config");

    return xdgFolder ("XDG_DATA_DIRS", "/usr/local/share");
#endif
}

juce::String PresetFolders::getProductName()
{
    return juce::String (juce::CharPointer_UTF8 (KeloDeliverable::name));
}

juce::File PresetFolders::getSharedPresetFolder()
{
    return getApplicationSupportFolder (Scope::machine)
        .getChildFile (makerFolderName)
        .getChildFile (getProductName());
}

juce::File PresetFolders::getUserPresetFolder()
{
    return getApplicationSupportFolder (Scope::user)
        .getChildFile (makerFolderName)
        .getChildFile (getProductName())
        .getChildFile (userPresetFolderName);
}

juce::File PresetFolders::getOrCreateUserPresetFolder()
{
    auto folder = getUserPresetFolder();

    if (!folder.exists())
    {
        auto result = folder.createDirectory();

        if (result.failed())
            throw PresetException ("Failed to create preset directory '" + folder.getFullPathName() + "' : " + result.getErrorMessage());
    }

    return folder;
}
