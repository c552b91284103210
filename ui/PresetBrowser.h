#pragma once

#include "plugin/PresetChangeListener.h"
#include "plugin/PresetManager.h"
#include "plugin/TargetedUndoManagerReference.h"
#include "ui/EditorPopUp.h"
#include "ui/SpriteButton.h"

#include <functional>

class KeloAudioProcessor;

/** The pop-up list of every preset, grouped by the preset's group in the order the
    manager lists them. A click on an entry loads it as one undoable step and closes the
    list; a user preset's trash button asks the editor to delete it. The selection
    follows the manager whether the list is open or not. */
class PresetBrowser : public EditorPopUp,
                      public PresetChangeListener
{
public:
    static constexpr int itemHeight = 30;
    static constexpr int groupHeaderHeight = 50;

    /** One entry: a preset's id, name and user flag, and whether it is current. */
    class Item : public juce::Component
    {
    public:
        Item (int presetId, const juce::String& presetName, bool isUserPreset);

        const int id;
        const juce::String name;
        const bool isUser;
        bool selected = false;
        std::function<void()> onSelect, onDelete;
        SpriteButton trashButton; // user presets only

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
    };

    /** A group header with its entries below it. */
    class Group : public juce::Component
    {
    public:
        explicit Group (const juce::String& groupName);

        void addItem (std::unique_ptr<Item> item);
        void paint (juce::Graphics& g) override;
        void resized() override;

        const juce::String name;
        juce::OwnedArray<Item> items;
    };

    PresetBrowser (KeloAudioProcessor& processor, PresetManager& manager, TargetedUndoManagerReference& undoManager);
    ~PresetBrowser() override;

    /** Called with a user preset's id when its trash button is clicked. */
    std::function<void (int presetId)> onDeletePreset;

    /** Rebuilds the groups and entries from the manager's list. */
    void populateList();

    const juce::OwnedArray<Group>& getGroups() const noexcept { return groups; }
    Item* findItem (int presetId) const;

    /** Shows the list, scrolled so that the current preset's entry sits in the middle. */
    void showAtCurrentPreset();

    /** What a click on an entry does: load it through the undo manager, then close. */
    void selectPreset (int presetId, const juce::String& presetName);

    void panelResized() override;

    void currentPresetChanged (PresetInfo newCurrentPreset) override;
    void presetModifiedChanged (bool) override {}
    void presetListChanged() override { populateList(); }
    void presetLoadFailed (const juce::String& message) override;

private:
    void layOutGroups();

    KeloAudioProcessor& processor;
    PresetManager& presetManager;
    TargetedUndoManagerReference& undoManagerReference;

    juce::Viewport viewport;
    juce::Component list;
    juce::OwnedArray<Group> groups;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
