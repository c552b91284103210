#pragma once

#include "plugin/TargetedUndoableAction.h"

/** Sets one parameter of the target (normalised values). Successive changes of the same
    parameter within one transaction merge, so a whole drag is one undo step. */
class ChangeParameterAction : public TargetedUndoableAction
{
public:
    ChangeParameterAction (KeloAudioProcessor* targetProcessor, int parameterIndex, float oldValue, float newValue);

    using TargetedUndoableAction::perform;
    using TargetedUndoableAction::undo;

    /** Set the new (or old) value and tell the host and the listeners. An index outside
        the target's parameter list does nothing and fails. */
    bool perform (KeloAudioProcessor* targetProcessor) override;
    bool undo (KeloAudioProcessor* targetProcessor) override;

    int getSizeInUnits() override { return 0; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

    int getParameterIndex() const noexcept { return parameterIndex; }
    float getOldValue() const noexcept { return oldValue; }
    float getNewValue() const noexcept { return newValue; }

private:
    int parameterIndex;
    float oldValue;
    float newValue;
};
