#pragma once

#include "plugin/TargetedUndoableAction.h"

/** Sets several parameters of the target in one step, in the order they were recorded.
    A following action over the same parameters in the same order merges into it. */
class ChangeMultiParameterAction : public TargetedUndoableAction
{
public:
    struct Change
    {
        int parameterIndex;
        float oldValue;
        float newValue;
    };

    explicit ChangeMultiParameterAction (KeloAudioProcessor* targetProcessor, juce::Array<Change> changes = {});

    void addChange (int parameterIndex, float oldValue, float newValue);
    const juce::Array<Change>& getChanges() const noexcept { return changes; }

    using TargetedUndoableAction::perform;
    using TargetedUndoableAction::undo;

    /** Apply every new (or old) value in order. When any index lies outside the target's
        parameter list, nothing is applied and the step fails. */
    bool perform (KeloAudioProcessor* targetProcessor) override;
    bool undo (KeloAudioProcessor* targetProcessor) override;

    int getSizeInUnits() override { return 0; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

private:
    bool apply (KeloAudioProcessor* targetProcessor, bool useNewValues) const;

    juce::Array<Change> changes;
};
