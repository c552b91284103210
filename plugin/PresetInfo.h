#pragma once

#include <juce_core/juce_core.h>

/** One entry of a preset list; copied by value everywhere. A default-constructed
    entry (id 0) stands for "no preset found". */
struct PresetInfo
{
    int id = 0;                // 1 for Default, 1000 and up for file entries, 0 for none
    juce::String group;        // "Factory Presets", "User Presets" or the folder below the shared folder
    bool isUserPreset = false; // the file lies in the user preset folder
    juce::String name;         // the file name without its extension, cleaned as a state stores it
    bool isBuiltIn = true;     // no file behind it (Default, or nothing found)
    juce::File file;
    juce::String label;      // what the views show when it differs from name (PresetFile::labelOf)
    juce::String groupLabel; // the same for the group, whose folders' names may be cleaned too

    /** The text the list, the header and the save dialog show: two files whose names
        were cleaned alike still read differently. */
    juce::String getLabel() const { return label.isNotEmpty() ? label : name; }
    juce::String getGroupLabel() const { return groupLabel.isNotEmpty() ? groupLabel : group; }
};
