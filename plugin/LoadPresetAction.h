#pragma once

#include "plugin/TargetedUndoableAction.h"

#include <memory>

/** Loads a preset of the target's preset manager as one undoable step; undo puts back the
    state, the current preset and the modified flag that were there before.

    A load or an undo that fails (a corrupt or vanished preset file, an unknown id) changes
    nothing, returns false (so the undo manager records no step) and reports the text
    through the preset manager's listeners instead of throwing into the host. */
class LoadPresetAction : public TargetedUndoableAction
{
public:
    LoadPresetAction (KeloAudioProcessor* processor, int presetId);
    ~LoadPresetAction() override;

    using TargetedUndoableAction::perform;
    using TargetedUndoableAction::undo;

    bool perform (KeloAudioProcessor* processor) override;
    bool undo (KeloAudioProcessor* processor) override;

    int getPresetId() const noexcept { return presetId; }
    int getPreviousPresetId() const noexcept { return previousPresetId; }

private:
    int previousPresetId = 0;
    int presetId = 0;
    bool previousModified = false;
    std::unique_ptr<juce::XmlElement> previousState;
};
