/*
 * Sets several parameters as one undoable step. perform and undo share apply, which differs only
 * in whether it takes the new or the old value of each change. Successive steps over the same
 * parameters can be merged, so that a single undo goes back to the values before the first of
 * them.
 */
#include "plugin/ChangeMultiParameterAction.h"

#include "plugin/KeloAudioProcessor.h"

#include "dsp/ParameterWrites.h"

ChangeMultiParameterAction::ChangeMultiParameterAction (KeloAudioProcessor* targetProcessor, juce::Array<Change> changesToMake)
    : TargetedUndoableAction (targetProcessor)
    , changes (std::move (changesToMake))
{
}

void ChangeMultiParameterAction::addChange (int parameterIndex, float oldValue, float newValue)
{
    changes.add ({parameterIndex, oldValue, newValue});
}

bool ChangeMultiParameterAction::perform (KeloAudioProcessor* targetProcessor)
{
    return apply (targetProcessor, true);
}

bool ChangeMultiParameterAction::undo (KeloAudioProcessor* targetProcessor)
{
    return apply (targetProcessor, false);
}

bool ChangeMultiParameterAction::apply (KeloAudioProcessor* targetProcessor, bool useNewValues) const
{
    const auto& parameters = targetProcessor->getParameters();

    // All or nothing: a step that cannot be applied whole is not applied at all.
    for (const auto& change : changes)
        if (!juce::isPositiveAndBelow (change.parameterIndex, parameters.size()))
            return false;

    for (const auto& change : changes)
    {
        zufx::setAndNotify (*parameters.getUnchecked (change.parameterIndex), useNewValues ? change.newValue : change.oldValue);
    }

    return true;
}

juce::UndoableAction* ChangeMultiParameterAction::createCoalescedAction (juce::UndoableAction* nextAction)
{
    auto* next = dynamic_cast<ChangeMultiParameterAction*> (nextAction);

    if (next == nullptr || next->changes.size() != changes.size())
        return nullptr;

    // Compared position by position: the same parameters listed in another order do not merge.
    for (int i = 0; i < changes.size(); ++i)
        if (next->changes.getReference (i).parameterIndex != changes.getReference (i).parameterIndex)
            return nullptr;

    auto* merged = new ChangeMultiParameterAction (target);

    // Keeps the older start and the newer end: 0.2 to 0.5 followed by 0.5 to 0.9 becomes 0.2 to
    // 0.9. Both source actions stay unchanged, and the caller owns the new one.
    for (int i = 0; i < changes.size(); ++i)
    {
        const auto& mine = changes.getReference (i);
        merged->addChange (mine.parameterIndex, mine.oldValue, next->changes.getReference (i).newValue);
    }

    return merged;
}
