#pragma once

#include "dsp/MessageThreadFlags.h"
#include "ui/ComponentWithControlParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class TargetedUndoManagerReference;
namespace zufx
{
class ParamMapper;
}

/** A one-line text field bound to one parameter: shows its value (optionally
    with its unit label) and applies what the user types on Return or when the
    field loses the focus, as one undoable step "EditableParamValue change <name>".
    It can show a parameter that a mapper drives from the bound one, and then
    reads typed values in the shown parameter's units.

    Only one number, with no unit or a unit of the field's kind after it (a decimal comma
    read as a point; "5000 Hz" in a kHz field is 5 kHz), or a choice's own name, changes
    the parameter; any other text, a unit of another kind among it, leaves it alone, and
    the field shows its value again. A number past an end of the range, however large, is
    that end, before any curve (logarithmic or other) turns it into a normalised value.
    Editing selects the whole text, so that what is typed replaces it; Escape drops
    what was typed. */
class EditableParamValue : public juce::TextEditor,
                           public juce::AudioProcessorParameter::Listener,
                           public ComponentWithControlParameter
{
public:
    enum DisplayState
    {
        normalState = 0,
        mouseOverState,
        focusedState,
        disabledState
    };

    EditableParamValue();
    ~EditableParamValue() override;

    void setControlParameter (juce::RangedAudioParameter* parameter, TargetedUndoManagerReference* undo);
    void setMappedParameter (const zufx::ParamMapper* mapper, juce::RangedAudioParameter* mappedParameter);
    juce::RangedAudioParameter* getControlParameter() override { return parameter; }
    juce::RangedAudioParameter* getShownParameter() const noexcept
    {
        return mappedParameter != nullptr ? mappedParameter : parameter;
    }

    void setShowLabel (bool shouldShow);
    void setSpaceBeforeLabel (bool shouldSpace);
    void setStateAlpha (int state, float alpha);
    void setTextColour (int colourId, juce::Colour colour);

    /** Shows the shown parameter's current value. */
    void updateText();
    /** Applies the typed text to the bound parameter. */
    void commitText();

    int getDisplayState() const noexcept { return displayState; }

    /** The normalised value the text asks for, or nothing for text the field refuses.
        Exposed for tests. */
    std::optional<float> valueForText (juce::String text) const;

    /** In the shown parameter's own units. */
    std::function<juce::String (float value, int maximumLength)> valueToTextFunction;
    std::function<float (const juce::String&)> textToValueFunction;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void enablementChanged() override;
    void returnPressed() override;
    void escapePressed() override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    /** The shown parameter's plain value as the field writes it, without the unit. */
    juce::String textOf (float plain) const;
    void updateDisplayState();
    void giveAwayFocus();

    juce::RangedAudioParameter* parameter = nullptr;
    const zufx::ParamMapper* mapper = nullptr;
    juce::RangedAudioParameter* mappedParameter = nullptr;
    TargetedUndoManagerReference* undoManagerReference = nullptr;
    float stateAlpha[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int displayState = normalState;
    bool showLabel = true;
    bool spaceBeforeLabel = false;
    bool leaving = false; // the field itself gives the focus away, after its own commit or Escape
    zufx::MessageThreadFlags pendingUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditableParamValue)
};
