#include "plugin/PresetFolders.h"

namespace
{
juce::String& productName()
{
    static juce::String name { PresetFolders::defaultProductName };
    return name;
}

juce::CriticalSection& productNameLock()
{
    static juce::CriticalSection lock;
    return lock;
}

#if ! JUCE_MAC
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

void PresetFolders::setProductName (const juce::String& name)
{
    // An empty name would put presets straight into the maker's folder.
    if (name.trim().isEmpty())
        return;

    const juce::ScopedLock sl (productNameLock());
    productName() = name;
}

juce::String PresetFolders::getProductName()
{
    const juce::ScopedLock sl (productNameLock());
    return productName();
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
