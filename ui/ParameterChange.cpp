/*
 * Filters a new parameter value, then sends it either through the undo manager or directly to the
 * parameter.
 */
#include "ui/ParameterChange.h"

#include "plugin/ChangeParameterAction.h"
#include "plugin/TargetedUndoManagerReference.h"

#include <cmath>

namespace kelo::ui
{
bool changeParameter (juce::RangedAudioParameter& parameter, float newValue, TargetedUndoManagerReference* undo,
                      const juce::String& transactionName)
{
    // Tested before the clamp: NaN fails both of jlimit's comparisons and would pass through it,
    // while infinity would become 0 or 1.
    if (!std::isfinite (newValue))
        return false;
    newValue = juce::jlimit (0.0f, 1.0f, newValue);

    auto* manager = undo != nullptr ? undo->getManager() : nullptr;
    if (manager == nullptr)
    {
        parameter.setValueNotifyingHost (newValue);
        return true;
    }

    if (transactionName.isNotEmpty())
        manager->beginNewTransaction (transactionName);
    // The current value is read before perform runs the action, which so receives both ends of the
    // change.
    manager->perform (new ChangeParameterAction (manager->getTarget(), parameter.getParameterIndex(),
                                                 parameter.getValue(), newValue));
    return true;
}
} // namespace kelo::ui
