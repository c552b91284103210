#pragma once

#include "plugin/PresetChangeListener.h"
#include "plugin/PresetManager.h"
#include "plugin/TargetedUndoManagerReference.h"
#include "ui/PopUpBrowser.h"

#include <functional>

class KeloAudioProcessor;

/** The pop-up list of every preset, grouped by the preset's group in the order the
    manager lists them; entries and groups show their labels, so that two files or folders
    whose names were cleaned alike read apart. A click on an entry loads it as one undoable step and closes the
    list; a user preset's trash button asks the editor to delete it. The selection
    follows the manager whether the list is open or not, and a load that fails is shown
    in an error box instead of escaping the click. */
class PresetBrowser : public PopUpBrowser,
                      public PresetChangeListener
{
public:
    PresetBrowser (KeloAudioProcessor& processor, PresetManager& manager, TargetedUndoManagerReference& undoManager);
    ~PresetBrowser() override;

    /** Called with a user preset's id when its trash button is clicked. */
    std::function<void (int presetId)> onDeletePreset;

    /** Rebuilds the groups and entries from the manager's list. */
    void populateList();

    Item* findItem (int presetId) const;

    /** Shows the list, scrolled so that the current preset's entry sits in the middle. */
    void showAtCurrentPreset();

    /** What a click on an entry does: load it through the undo manager, then close. */
    void selectPreset (int presetId, const juce::String& presetName);

    void currentPresetChanged (PresetInfo newCurrentPreset) override;
    void presetModifiedChanged (bool) override {}
    void presetListChanged() override { populateList(); }
    void presetLoadFailed (const juce::String& message) override;

private:
    KeloAudioProcessor& processor;
    PresetManager& presetManager;
    TargetedUndoManagerReference& undoManagerReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
