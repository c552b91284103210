#pragma once

#include <juce_data_structures/juce_data_structures.h>

class KeloAudioProcessor;

/** An undoable step aimed at one processor, its target: the undo history belongs to the
    editor, the change belongs to the processor. Without a target it does nothing. */
class TargetedUndoableAction : public juce::UndoableAction
{
public:
    explicit TargetedUndoableAction (KeloAudioProcessor* targetProcessor)
        : target (targetProcessor)
    {
    }
    ~TargetedUndoableAction() override = default;

    bool perform() override { return target != nullptr && perform (target); }
    bool undo() override { return target != nullptr && undo (target); }
    int getSizeInUnits() override { return juce::UndoableAction::getSizeInUnits(); }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    virtual bool perform (KeloAudioProcessor* targetProcessor) = 0;
    virtual bool undo (KeloAudioProcessor* targetProcessor) = 0;

    KeloAudioProcessor* getTarget() const noexcept { return target; }

protected:
    KeloAudioProcessor* target = nullptr;
};
