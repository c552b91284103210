/*
 * Undo and redo of one parameter both go through a single range-checked write and differ only in
 * which stored value they pass.
 */
#include "plugin/ChangeParameterAction.h"

#include "plugin/KeloAudioProcessor.h"

#include "dsp/ParameterWrites.h"

namespace
{
bool setParameter (KeloAudioProcessor* processor, int parameterIndex, float value)
{
    const auto& parameters = processor->getParameters();

    // Must precede getUnchecked, which does no release-build range check: with 8 parameters, -1
    // and 8 both fail here.
    if (!juce::isPositiveAndBelow (parameterIndex, parameters.size()))
        return false;

    zufx::setAndNotify (*parameters.getUnchecked (parameterIndex), value);
    return true;
}
} // namespace

ChangeParameterAction::ChangeParameterAction (KeloAudioProcessor* targetProcessor, int index, float before, float after)
    : TargetedUndoableAction (targetProcessor)
    , parameterIndex (index)
    , oldValue (before)
    , newValue (after)
{
}

bool ChangeParameterAction::perform (KeloAudioProcessor* targetProcessor)
{
    return setParameter (targetProcessor, parameterIndex, newValue);
}

bool ChangeParameterAction::undo (KeloAudioProcessor* targetProcessor)
{
    return setParameter (targetProcessor, parameterIndex, oldValue);
}

juce::UndoableAction* ChangeParameterAction::createCoalescedAction (juce::UndoableAction* nextAction)
{
    // The merged step keeps the earliest old value and the latest new one: 0.2 to 0.5, then 0.5 to
    // 0.7, becomes 0.2 to 0.7.
    if (auto* next = dynamic_cast<ChangeParameterAction*> (nextAction))
        if (next->parameterIndex == parameterIndex)
            return new ChangeParameterAction (target, parameterIndex, oldValue, next->newValue);

    // Null tells the undo manager to keep the two actions separate.
    return nullptr;
}
