/*
 * Makes a preset load reversible by recording the processor's state at construction, so the action
 * must be built before the load it will undo. perform loads the stored id, and undo restores the
 * recording. Both return false when there is no preset manager, and turn a PresetException into a
 * reported message and false.
 */
#include "plugin/LoadPresetAction.h"

#include "plugin/KeloAudioProcessor.h"
#include "plugin/PresetManager.h"

LoadPresetAction::LoadPresetAction (KeloAudioProcessor* processor, int id)
    : TargetedUndoableAction (processor)
    , presetId (id)
{
    if (processor == nullptr || processor->presetManager == nullptr)
        return;

    // Taken once: a redo runs perform again but keeps this first recording.
    previousPresetId = processor->presetManager->getCurrentPreset().id;
    previousModified = processor->presetManager->isModified();
    previousState = processor->getStateAsXml (true);
}

LoadPresetAction::~LoadPresetAction() = default;

bool LoadPresetAction::perform (KeloAudioProcessor* processor)
{
    auto* manager = processor->presetManager.get();

    if (manager == nullptr)
        return false;

    try
    {
        manager->setCurrentPreset (presetId);
        return true;
    }
    catch (const PresetException& e)
    {
        // Reported to the editor; an exception must not reach the host's message loop.
        manager->reportLoadError (e.getMessage());
        return false;
    }
}

bool LoadPresetAction::undo (KeloAudioProcessor* processor)
{
    auto* manager = processor->presetManager.get();

    if (manager == nullptr)
        return false;

    // Checked first, so that a vanished preset leaves the state as it is rather than half restored.
    if (manager->getPreset (previousPresetId).id == PresetManager::noPresetId)
    {
        manager->reportLoadError ("Invalid preset id");
        return false;
    }

    try
    {
        // Null if the constructor found no manager to record from.
        if (previousState != nullptr)
            manager->restoreState (*previousState);

        // Comes after the state, which already carries the parameters; setCurrentPreset here would
        // load the preset over them.
        manager->setCurrentPresetWithoutChangingParameters (previousPresetId, previousModified);
        return true;
    }
    catch (const PresetException& e)
    {
        manager->reportLoadError (e.getMessage());
        return false;
    }
}
