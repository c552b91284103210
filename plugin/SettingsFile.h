#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The user's settings shared by all six plug-ins on disk: the editor size and whether
    the plug-in has been opened before. One object per loaded bundle, created on first
    use; every change is written to disk at once and announced to change listeners.
    Something that is not a regular file at its path (a FIFO, a device, a folder), or that
    cannot be opened (no rights to read, a dangling link, a loop), is never read, moved or
    replaced: the settings then live in memory. A link to a file is read and written through,
    and stays a link. */
class SettingsFile : public juce::PropertiesFile,
                     public juce::DeletedAtShutdown
{
public:
    /** The bundle's settings, read from disk when first asked for. Null only for a call
        made from inside its own creation. */
    static SettingsFile* getInstance();

    ~SettingsFile() override;

    /** The options the file is built with. */
    static juce::PropertiesFile::Options getOptions();

    /** <user Application Support>/Vesk Audio/Kelo Pro/Kelo Pro.settings */
    static juce::File getSettingsFileLocation();

    /** "uiScale": editor size in percent; 100 when absent; 0 or less is freely resizable. */
    int getUIScale() const { return getIntValue (uiScaleKey, defaultUIScale); }
    static bool isFreelyResizable (int uiScale) noexcept { return uiScale <= 0; }

    /** "FirstRun": true until an editor has been opened once. */
    bool isFirstRun() const { return getBoolValue (firstRunKey, true); }

    static constexpr const char* applicationName = "Kelo Pro";
    static constexpr const char* fileNameSuffix = ".settings";
    static constexpr const char* folderName = "Vesk Audio/Kelo Pro";
    static constexpr const char* uiScaleKey = "uiScale";
    static constexpr const char* firstRunKey = "FirstRun";
    static constexpr int defaultUIScale = 100;

private:
    SettingsFile();

    /** The file, after moving it aside (to "<name>.unreadable") when it is not the
        compressed binary form the plug-ins write, a few values in a few bytes; no file
        when something that is not a regular file is at its path (a FIFO, a device, a
        folder) or it cannot be opened, which is then neither read nor written. */
    static juce::File setAsideIfUnreadable (const juce::File& file);

    void propertyChanged() override;

    static SettingsFile* instance;
    static juce::CriticalSection instanceLock;
    static bool creating;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
