#pragma once

#include <juce_core/juce_core.h>

#include <climits>
#include <cstddef>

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

    /** The longest path of a folder the preset listing walks, as the system opens no
        longer one: what lies deeper is never listed, and no state leads there. */
    static constexpr size_t maximumFolderPathBytes = PATH_MAX - 1;

    /** The path of file below folder ("Vocals/Warm.Kelopr"), or an empty string when it
        lies elsewhere. Compared as text in one pass: JUCE's File::isAChildOf recurses
        once per folder on the way. */
    static juce::String pathBelow (const juce::File& file, const juce::File& folder);

    /** The file below folder that these parts lead to the way the listing walks: every part
        but the last a folder and no link (the folder itself may be one, as the listing
        follows it), the folder holding the last part within maximumFolderPathBytes, and
        the last part anything but a folder or a link to one. With matchCleanedNames, a
        part no entry is named after leads to the first entry whose name cleans to it
        (PresetFile::cleanName). A last part that does not exist is taken only when
        mayBeMissing is set. File() when the parts lead nowhere else. Time linear in the
        parts' length, one folder open at a time and a stack that does not grow with them. */
    static juce::File findBelow (const juce::File& folder, const juce::StringArray& parts, bool matchCleanedNames, bool mayBeMissing);

    /** Whether a save or a delete may touch file: it lies below folder where the listing
        reaches it (findBelow), with no link to a folder on the way; it may not exist yet. */
    static bool isReachedWithoutLinks (const juce::File& file, const juce::File& folder);

    /** A descriptor of the folder that holds file, opened from folder one part at a time
        through no link, as isReachedWithoutLinks walks; -1 when there is none. A write or a
        delete made through it stays there though a folder on the way is swapped for a link
        meanwhile. The caller closes it. */
    static int openFolderHolding (const juce::File& file, const juce::File& folder);

    static constexpr const char* makerFolderName = "Vesk Audio";
    static constexpr const char* userPresetFolderName = "User Presets";
    static constexpr const char* presetFileExtension = ".Kelopr";
};
