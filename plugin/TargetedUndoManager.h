#pragma once

#include <juce_data_structures/juce_data_structures.h>

class KeloAudioProcessor;

/** The undo history of one editor, whose actions act on the editor's processor. */
class TargetedUndoManager : public juce::UndoManager
{
public:
    explicit TargetedUndoManager (KeloAudioProcessor* targetProcessor)
        : juce::UndoManager (maxUnits, minTransactions)
        , target (targetProcessor)
    {
    }

    KeloAudioProcessor* getTarget() const noexcept { return target; }

    static constexpr int maxUnits = 1000000;
    static constexpr int minTransactions = 200;

private:
    KeloAudioProcessor* target;
};
