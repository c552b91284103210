/*
 * Replacement and destruction both let go of the held manager through release(), so listening and
 * ownership end together.
 */
#include "plugin/TargetedUndoManagerReference.h"

TargetedUndoManagerReference::~TargetedUndoManagerReference()
{
    release();
}

void TargetedUndoManagerReference::release()
{
    if (manager != nullptr)
    {
        manager->removeChangeListener (this);

        if (ownsManager)
            delete manager;
    }

    manager = nullptr;
    ownsManager = false;
}

void TargetedUndoManagerReference::setManager (TargetedUndoManager* newManager, bool takeOwnership)
{
    if (newManager == manager)
    {
        // Ownership once taken is kept: passing false for a manager already owned does not give it
        // up.
        ownsManager = ownsManager || takeOwnership;
        sendChangeMessage();
        return;
    }

    // Works on the old pointer and flag, so it must precede the assignments.
    release();
    manager = newManager;
    ownsManager = takeOwnership;

    if (manager != nullptr)
        manager->addChangeListener (this);

    sendChangeMessage();
}

void TargetedUndoManagerReference::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != nullptr && source == manager)
        sendChangeMessage();
}
