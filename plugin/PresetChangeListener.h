#pragma once

#include "plugin/PresetInfo.h"

/** Interface of the preset views; every call arrives on the message thread. */
class PresetChangeListener
{
public:
    virtual ~PresetChangeListener() = default;

    virtual void currentPresetChanged (PresetInfo newCurrentPreset) = 0;
    virtual void presetModifiedChanged (bool isModified) = 0;
    virtual void presetListChanged() = 0;

    /** A load or an undo of a load through the editor failed; the text is ready to show
        in an error box. Nothing was applied. */
    virtual void presetLoadFailed (const juce::String& message) { juce::ignoreUnused (message); }
};
