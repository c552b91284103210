// The header row of KeloAudioProcessorEditor: its wiring, the undo and redo state,
// preset stepping and the power button.

#include "ui/KeloAudioProcessorEditor.h"

#include "dsp/DeveloperLog.h"
#include "plugin/LoadPresetAction.h"
#include "plugin/SettingsFile.h"
#include "plugin/UndoTransactionNames.h"

void KeloAudioProcessorEditor::initHeader()
{
    pluginLogoButton.onClick = [this]
    { creditScreen.setVisible (true); };

    // Both handlers ask for the manager at each click instead of keeping a pointer, so a click
    // while there is none does nothing.
    undoButton.onClick = [this]
    {
        if (auto* manager = undoManagerReference.getManager())
            manager->undo();
    };
    redoButton.onClick = [this]
    {
        if (auto* manager = undoManagerReference.getManager())
            manager->redo();
    };
    // The listener brings only later changes, so the buttons take their first state from this
    // direct call.
    refreshUndoRedoButtons();
    undoManagerReference.addChangeListener (this);

    presetPrevButton.onClick = [this]
    { loadAdjacentPreset (-1); };
    presetNextButton.onClick = [this]
    { loadAdjacentPreset (+1); };
    presetSaveButton.setBaseRow (1);

    tooltipToggleButton.setClickingTogglesState (true);
    // The handler compares with its own copy of the state, taken when the lambda is made, so it
    // must be in place before setToggleState below.
    tooltipToggleButton.onStateChange = [this, last = tooltipToggleButton.getToggleState()]() mutable
    {
        // onStateChange also fires for hover and press; only a toggle matters here.
        if (tooltipToggleButton.getToggleState() != last)
        {
            last = tooltipToggleButton.getToggleState();
            updateTooltipsEnabled();
        }
    };

    bool firstRun = true;

    // Without settings, firstRun stays true and tooltips start on. With them, the flag is read
    // before the key is cleared.
    if (auto* settings = SettingsFile::getInstance())
    {
        firstRun = settings->isFirstRun();

        if (firstRun)
            settings->setValue (SettingsFile::firstRunKey, false);
    }

    tooltipToggleButton.setToggleState (firstRun, juce::sendNotificationSync);
    // setToggleState sends nothing when the button already has the wanted state, so this call
    // covers that case.
    updateTooltipsEnabled();

    bypassButton.onClick = [this]
    { toggleGlobalEnable(); };
    addAndMakeVisible (bypassButton);
}

void KeloAudioProcessorEditor::refreshUndoRedoButtons()
{
    auto* manager = undoManagerReference.getManager();
    const bool canUndo = manager != nullptr && manager->canUndo();
    const bool canRedo = manager != nullptr && manager->canRedo();

    undoButton.setEnabled (canUndo);
    undoButton.setBaseRow (canUndo ? 0 : 3);
    redoButton.setEnabled (canRedo);
    redoButton.setBaseRow (canRedo ? 0 : 3);
}

void KeloAudioProcessorEditor::loadAdjacentPreset (int step)
{
    const auto list = presetManager->getPresets();
    const auto current = presetManager->getCurrentPreset().id;

    // Nothing to step through (no list at all) is not a reason to load anything.
    if (list.isEmpty())
        return;

    // Stays 0 when the current preset is not in the list, so a step either way then goes to the
    // first entry.
    int target = 0;
    int index = -1;

    for (int i = 0; i < list.size(); ++i)
    {
        if (list.getReference (i).id == current)
        {
            index = i;
            break;
        }
    }

    // Adding the size keeps the index from going negative: in a list of 5, a step of -1 from 0
    // gives (-1 + 5) % 5 = 4, and +1 from 4 gives 0.
    if (index < 0)
        zufx::DeveloperLog::line (presetNotFound);
    else
        target = ((index + step) % list.size() + list.size()) % list.size();

    const auto entry = list[target];

    // A list of one preset wraps round to itself; loading it again would add an undo step that
    // changes nothing.
    if (entry.id == current)
        return;

    if (auto* manager = undoManagerReference.getManager())
    {
        manager->beginNewTransaction (UndoTransactionNames::named (UndoTransactionNames::loadAdjacentPreset, entry.getLabel()));
        // A failed load records nothing and reports itself to the preset views.
        manager->perform (new LoadPresetAction (manager->getTarget(), entry.id));
    }
}

void KeloAudioProcessorEditor::toggleGlobalEnable()
{
    auto* enable = processor.globalEnableParameter;

    if (enable == nullptr)
        return;

    // A normalised value of 0.5 or more counts as on and goes to 0, a lower one to 1.
    const auto newValue = static_cast<juce::AudioProcessorParameter*> (enable)->getValue() >= 0.5f ? 0.0f : 1.0f;
    enable->beginChangeGesture();
    enable->setValueNotifyingHost (newValue);
    enable->endChangeGesture();
}
