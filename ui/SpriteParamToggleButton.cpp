/*
 * Keeps a button's toggle state in step with a parameter. A click writes to the parameter and
 * leaves the toggle state alone; the state follows through parameterValueChanged, directly on the
 * message thread and through pendingUpdate from other threads.
 */
#include "ui/SpriteParamToggleButton.h"

#include "plugin/UndoTransactionNames.h"
#include "ui/MessageThread.h"
#include "ui/ParameterChange.h"

SpriteParamToggleButton::SpriteParamToggleButton()
    : pendingUpdate ([this] (std::uint32_t)
                     { followParameter(); })
{
    // Otherwise JUCE would flip the toggle state itself on a click, ahead of the parameter.
    setClickingTogglesState (false);
}

SpriteParamToggleButton::~SpriteParamToggleButton()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
}

void SpriteParamToggleButton::setControlParameter (juce::RangedAudioParameter* newParameter,
                                                   TargetedUndoManagerReference* undo)
{
    undoManagerReference = undo;
    if (parameter != nullptr)
        parameter->removeListener (this);
    parameter = newParameter;
    if (parameter != nullptr)
        parameter->addListener (this);
    followParameter();
}

void SpriteParamToggleButton::followParameter()
{
    // A notification here would count as a click, and clicked() would flip the parameter again.
    setToggleState (parameter != nullptr && parameter->getValue() >= 0.5f, juce::dontSendNotification);
    repaint();
}

void SpriteParamToggleButton::parameterValueChanged (int, float)
{
    if (kelo::ui::isMessageThread())
        followParameter();
    else
        pendingUpdate.raise (1); // no allocation, lock or post on the caller's thread
}

void SpriteParamToggleButton::clicked()
{
    if (parameter == nullptr)
        return;

    // The parameter is read instead of the toggle state, which can lag while an update is pending.
    const float oldValue = parameter->getValue();
    const float newValue = oldValue >= 0.5f ? 0.0f : 1.0f;

    parameter->beginChangeGesture();
    kelo::ui::changeParameter (*parameter, newValue, undoManagerReference,
                               UndoTransactionNames::named (UndoTransactionNames::buttonChange, parameter->getName (1000)));
    parameter->endChangeGesture();
}
