#include "ui/PresetBrowser.h"

#include "plugin/LoadPresetAction.h"
#include "plugin/UndoTransactionNames.h"
#include "ui/DesktopServices.h"
#include "ui/GraphicsResource.h"

namespace
{
const juce::Colour textColour{0xffa3a6b5u};
const juce::Colour selectedColour{0xff4a4d61u};
const juce::Colour hoverColour{0x334a4d61u};
const juce::Colour headerColour{0xffffffffu};
constexpr int trashTop = 1;
} // namespace

//==============================================================================
PresetBrowser::Item::Item (int presetId, const juce::String& presetName, bool isUserPreset)
    : id (presetId)
    , name (presetName)
    , isUser (isUserPreset)
{
    setSize (100, itemHeight);

    if (isUser)
    {
        trashButton.setName ("trashButton");
        trashButton.setSprite ("trash-button");
        trashButton.onClick = [this]
        {
            if (onDelete)
                onDelete();
        };
        addAndMakeVisible (trashButton);
    }
}

void PresetBrowser::Item::paint (juce::Graphics& g)
{
    if (selected)
        g.fillAll (selectedColour);
    else if (isMouseOver (true))
        g.fillAll (hoverColour);

    g.setColour (selected ? juce::Colours::white : textColour);
    g.setFont (GraphicsResource::getInstance()->getFont (GraphicsResource::medium).withHeight (13.0f));
    const auto right = isUser ? trashButton.getX() : getWidth();
    g.drawFittedText (name, 15, 0, juce::jmax (0, right - 20), getHeight(), juce::Justification::centredLeft, 1);
}

void PresetBrowser::Item::resized()
{
    if (isUser)
        trashButton.setTopLeftPosition (getWidth() - trashButton.getWidth(), trashTop);
}

void PresetBrowser::Item::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasClicked() && getLocalBounds().contains (event.getPosition()) && onSelect)
        onSelect();
}

//==============================================================================
PresetBrowser::Group::Group (const juce::String& groupName)
    : name (groupName)
{
    setSize (100, groupHeaderHeight);
}

void PresetBrowser::Group::addItem (std::unique_ptr<Item> item)
{
    item->setBounds (0, getHeight(), getWidth(), item->getHeight());
    setSize (getWidth(), getHeight() + item->getHeight());
    addAndMakeVisible (*item);
    items.add (item.release());
}

void PresetBrowser::Group::paint (juce::Graphics& g)
{
    g.setColour (headerColour);
    g.setFont (GraphicsResource::getInstance()->getFont (GraphicsResource::bold).withHeight (14.0f));
    g.drawText (name, 15, 0, juce::jmax (0, getWidth() - 30), groupHeaderHeight, juce::Justification::centredLeft);
}

void PresetBrowser::Group::resized()
{
    for (auto* item : items)
        item->setSize (getWidth(), item->getHeight());
}

//==============================================================================
PresetBrowser::PresetBrowser (KeloAudioProcessor& processorToUse, PresetManager& manager,
                              TargetedUndoManagerReference& undoManager)
    : processor (processorToUse)
    , presetManager (manager)
    , undoManagerReference (undoManager)
{
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    getPanel().addAndMakeVisible (viewport);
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
    for (int i = groups.size(); --i >= 0;)
        groups.remove (i);

    const auto presets = presetManager.getPresets();
    const auto currentId = presetManager.getCurrentPreset().id;

    for (const auto& entry : presets)
    {
        Group* group = nullptr;

        for (auto* existing : groups)
            if (existing->name == entry.group) // case matters: two folders, two groups
                group = existing;

        if (group == nullptr)
        {
            group = groups.add (std::make_unique<Group> (entry.group));
            list.addAndMakeVisible (*group);
        }

        auto item = std::make_unique<Item> (entry.id, entry.name, entry.isUserPreset);
        item->selected = entry.id == currentId;
        item->onSelect = [this, id = entry.id, name = entry.name]
        { selectPreset (id, name); };
        item->onDelete = [this, id = entry.id]
        {
            if (onDeletePreset)
                onDeletePreset (id);

            setVisible (false);
        };
        group->addItem (std::move (item));
    }

    layOutGroups();
}

void PresetBrowser::selectPreset (int presetId, const juce::String& presetName)
{
    if (auto* manager = undoManagerReference.getManager())
    {
        manager->beginNewTransaction (UndoTransactionNames::named (UndoTransactionNames::selectPreset, presetName));
        // A failed load records nothing and reports itself (presetLoadFailed).
        manager->perform (new LoadPresetAction (manager->getTarget(), presetId));
    }

    setVisible (false);
}

PresetBrowser::Item* PresetBrowser::findItem (int presetId) const
{
    for (auto* group : groups)
        for (auto* item : group->items)
            if (item->id == presetId)
                return item;

    return nullptr;
}

void PresetBrowser::showAtCurrentPreset()
{
    if (auto* item = findItem (presetManager.getCurrentPreset().id); item != nullptr && item->isVisible())
    {
        const auto y = item->getBoundsInParent().getY() + item->getParentComponent()->getY();
        const auto visibleHeight = viewport.getViewHeight();
        viewport.setViewPosition (0, juce::jlimit (0, juce::jmax (0, list.getHeight() - visibleHeight),
                                                   y - (visibleHeight - item->getHeight()) / 2));
    }

    setVisible (true);
}

void PresetBrowser::panelResized()
{
    viewport.setBounds (getPanel().getLocalBounds().reduced (4));
    layOutGroups();
}

void PresetBrowser::layOutGroups()
{
    const auto width = juce::jmax (100, viewport.getMaximumVisibleWidth());
    int y = 0;

    for (auto* group : groups)
    {
        group->setBounds (0, y, width, group->getHeight());
        y += group->getHeight();
    }

    list.setSize (width, y);
}

void PresetBrowser::currentPresetChanged (PresetInfo newCurrentPreset)
{
    for (auto* group : groups)
        for (auto* item : group->items)
            if (const auto selected = item->id == newCurrentPreset.id; selected != item->selected)
            {
                item->selected = selected;
                item->repaint();
            }
}

void PresetBrowser::presetLoadFailed (const juce::String& message)
{
    DesktopServices::showMessageBox ({"Error", message, "OK"});
}
