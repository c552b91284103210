#pragma once

#include "ui/EditableParamValue.h"
#include "ui/KeloSlider.h"

/** A KeloSlider drawn as text only: the value label is dragged (up or right
    increases), and a double-click opens a text field over it for typing. It
    can show another parameter than the one it moves, through a mapper. */
class DraggableParamValue : public KeloSlider
{
public:
    DraggableParamValue();
    ~DraggableParamValue() override;

    void setTextArea (juce::Rectangle<int> area);
    void setJustification (juce::Justification newJustification);
    void setMappedParameter (const zufx::ParamMapper* mapper, juce::RangedAudioParameter* displayParameter);
    void setControlParameter (juce::RangedAudioParameter* newParameter, TargetedUndoManagerReference* undo) override;

    /** The text state colour: 0 normal, 1 mouse over, 2 pressed, 3 disabled. */
    int displayState() const;
    juce::String valueText() const;

    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;

    juce::Rectangle<int> textArea;
    juce::Justification justification{juce::Justification::centred};
    juce::Font valueFont, labelFont;
    bool showLabel = true, spaceBeforeLabel = false;
    std::function<juce::String (float value, int maximumLength)> valueToTextFunction;
    juce::Colour stateColours[4] = {juce::Colour (0x99ffffff), juce::Colour (0xccffffff), juce::Colour (0xf2ffffff),
                                    juce::Colour (0x66ffffff)};
    EditableParamValue editor;

private:
    const zufx::ParamMapper* mapper = nullptr;
    juce::RangedAudioParameter* displayParameter = nullptr;
};
