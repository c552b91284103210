#pragma once

#include "dsp/MessageThreadFlags.h"
#include "ui/ComponentWithControlParameter.h"
#include "ui/SpriteButton.h"

class TargetedUndoManagerReference;

/** A sprite button bound to a parameter: its toggle state mirrors the
    parameter (on at 0.5 and above), and a click flips the parameter as one
    undoable step named "Button change <name>". */
class SpriteParamToggleButton : public SpriteButton,
                                public juce::AudioProcessorParameter::Listener,
                                public ComponentWithControlParameter
{
public:
    SpriteParamToggleButton();
    ~SpriteParamToggleButton() override;

    /** Moves the listener to the new parameter and shows its state. Without an undo
        holder a click changes the parameter directly (inside a host gesture). */
    virtual void setControlParameter (juce::RangedAudioParameter* newParameter, TargetedUndoManagerReference* undo);
    juce::RangedAudioParameter* getControlParameter() override { return parameter; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

protected:
    void clicked() override;

private:
    void followParameter();

    TargetedUndoManagerReference* undoManagerReference = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    zufx::MessageThreadFlags pendingUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteParamToggleButton)
};
