#pragma once

#include <juce_core/juce_core.h>

/** Decides where the user's and the machine's files live: settings, user presets and
    the shared presets. On Linux the user's folder is $XDG_CONFIG_HOME (~/.config when
    unset or empty) and the machine-wide one is the first folder of $XDG_DATA_DIRS
    (/usr/local/share when unset or empty); on macOS they are ~/Library/Application
    Support and /Library/Application Support. */
class PresetFolders
{
public:
    enum class Scope
    {
        user,
        machine
    };

    /** The Application Support folder of the given scope; the only place that decides it. */
    static juce::File getApplicationSupportFolder (Scope scope);

    /** The deliverable being built (its processor's name), which names its preset folders. */
    static juce::String getProductName();

    /** <machine>/Vesk Audio/<product>; never created. */
    static juce::File getSharedPresetFolder();

    /** <user>/Vesk Audio/<product>/User Presets; not created here. */
    static juce::File getUserPresetFolder();

    /** getUserPresetFolder(), created with its parents when missing; throws
        PresetException when that fails. */
    static juce::File getOrCreateUserPresetFolder();

    static constexpr const char* makerFolderName = "Vesk Audio";
    static constexpr const char* userPresetFolderName = "User Presets";
    static constexpr const char* presetFileExtension = ".Kelopr";
};
