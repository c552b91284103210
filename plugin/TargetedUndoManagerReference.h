#pragma once

#include "plugin/TargetedUndoManager.h"

/** The editor's holder of its current undo manager. Widgets keep a pointer to it and act
    on whatever manager it holds at each use; it broadcasts a change whenever the manager
    is replaced or reports a change of its own. */
class TargetedUndoManagerReference : public juce::ChangeBroadcaster,
                                     public juce::ChangeListener
{
public:
    TargetedUndoManagerReference() = default;
    ~TargetedUndoManagerReference() override;

    /** Stops listening to the old manager (deleting it when owned), takes the new one. */
    void setManager (TargetedUndoManager* newManager, bool takeOwnership);
    TargetedUndoManager* getManager() const noexcept { return manager; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void release();

    TargetedUndoManager* manager = nullptr;
    bool ownsManager = false;

    JUCE_DECLARE_NON_COPYABLE (TargetedUndoManagerReference)
};
