/*
 * Fills the pop-up list from the preset manager and turns clicks into undoable loads or delete
 * requests. Entries know their preset by id alone, which is how the current one is found and
 * marked. The manager's callbacks keep the list up to date: a changed list rebuilds every entry,
 * while a new current preset just flips the selected flags. Closing only hides the browser, so it
 * stays registered and goes on following the manager.
 */
#include "ui/PresetBrowser.h"

#include "plugin/LoadPresetAction.h"
#include "plugin/UndoTransactionNames.h"
#include "ui/DesktopServices.h"

#include <map>

PresetBrowser::PresetBrowser (KeloAudioProcessor& processorToUse, PresetManager& manager,
                              TargetedUndoManagerReference& undoManager)
    : processor (processorToUse)
    , presetManager (manager)
    , undoManagerReference (undoManager)
{
    onBackgroundClick = [this]
    { setVisible (false); };
    populateList();
    presetManager.addListener (this);
}

PresetBrowser::~PresetBrowser()
{
    presetManager.removeListener (this);
}

void PresetBrowser::populateList()
{
    // This deletes the existing entries, so a pointer obtained from findItem must not be kept
    // across a rebuild.
    clearGroups();

    const auto presets = presetManager.getPresets();
    const auto currentId = presetManager.getCurrentPreset().id;

    // Items are handed to their group in one batch per group, in list order.
    std::map<juce::String, std::pair<GroupItem*, std::vector<Item*>>> byName; // case matters: two folders, two groups

    for (const auto& entry : presets)
    {
        // The first use of a label creates a null group pointer, which is filled in below. Groups
        // therefore appear in the order first met, not in the map's sorted order: labels B, A, B
        // give group B with two entries, then A.
        auto& [group, items] = byName[entry.getGroupLabel()];

        if (group == nullptr)
        {
            group = new GroupItem (entry.getGroupLabel(), false);
            addGroup (group);
        }

        auto* item = new Item (entry.id, entry.getLabel(), entry.isUserPreset);
        item->selected = entry.id == currentId;
        // The id and label are captured by value because the list they come from is gone once this
        // method returns.
        item->onClick = [this, id = entry.id, name = entry.getLabel()]
        { selectPreset (id, name); };
        item->onDelete = [this, id = entry.id]
        {
            if (onDeletePreset)
                onDeletePreset (id);

            setVisible (false);
        };
        items.push_back (item);
    }

    for (auto& [name, groupAndItems] : byName)
        groupAndItems.first->addItems (groupAndItems.second);
}

void PresetBrowser::selectPreset (int presetId, const juce::String& presetName)
{
    // Without a manager nothing is loaded and the list just closes.
    if (auto* manager = undoManagerReference.getManager())
    {
        manager->beginNewTransaction (UndoTransactionNames::named (UndoTransactionNames::selectPreset, presetName));
        // A failed load records nothing and reports itself (presetLoadFailed).
        manager->perform (new LoadPresetAction (manager->getTarget(), presetId));
    }

    setVisible (false);
}

PopUpBrowser::Item* PresetBrowser::findItem (int presetId) const
{
    for (auto& group : groups)
        for (auto& item : group->items)
            if (item->id == presetId)
                return item.get();

    return nullptr;
}

void PresetBrowser::showAtCurrentPreset()
{
    // If the current preset has no entry, the list opens at its former scroll position.
    if (auto* item = findItem (presetManager.getCurrentPreset().id); item != nullptr && item->isVisible())
    {
        // An entry's y counts from its group and the group's from the list, so the sum is the
        // place in the list.
        const auto y = item->getY() + item->getParentComponent()->getY();
        const auto visibleHeight = viewport.getViewHeight();
        // For an entry 30 high at y 500 in a view of 290, the centred position is 500 - 130 = 370;
        // a list 600 high limits that to 310. The inner jmax covers a list shorter than the view.
        viewport.setViewPosition (0, juce::jlimit (0, juce::jmax (0, listContent.getHeight() - visibleHeight),
                                                   y - (visibleHeight - item->getHeight()) / 2));
    }

    setVisible (true);
}

void PresetBrowser::currentPresetChanged (PresetInfo newCurrentPreset)
{
    // Every entry is compared, but only those whose flag changes are repainted.
    for (auto& group : groups)
        for (auto& item : group->items)
            if (const auto selected = item->id == newCurrentPreset.id; selected != item->selected)
            {
                item->selected = selected;
                item->repaint();
            }
}

void PresetBrowser::presetLoadFailed (const juce::String& message)
{
    DesktopServices::showMessageBox ({"Error", message, "OK", {}, this});
}
