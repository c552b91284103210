/*
 * Draws a parameter's value as text and turns vertical drags and double-clicks into undoable
 * changes. Edits go to the bound parameter, while the text comes from the shown parameter if one
 * is set. A press opens a change gesture, drag steps set the value and the release closes the
 * gesture, with the down flag linking the three. Changes to either parameter lead to a repaint on
 * the message thread.
 */
#include "products/pro/SuiteValueDisplay.h"

#include "ui/ParameterChange.h"

SuiteValueDisplay::SuiteValueDisplay()
{
    // The order must follow the State enum, whose values index this array in paint.
    stateColours = {juce::Colour (0xbfc3f8ff), juce::Colour (0xd9c3f8ff), juce::Colour (0xffc3f8ff), juce::Colour (0x804a4d61)};
    labelFont = juce::Font (14.0f);
}

SuiteValueDisplay::~SuiteValueDisplay()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
    // When both pointers name one parameter, the removal above has already covered it.
    if (shownParameter != nullptr && shownParameter != parameter)
        shownParameter->removeListener (this);
}

void SuiteValueDisplay::setControlParameter (juce::RangedAudioParameter* p, TargetedUndoManagerReference* undo)
{
    // The old parameter is released before the pointer is replaced, as afterwards it could no
    // longer be reached. Null unbinds the display.
    if (parameter != nullptr)
        parameter->removeListener (this);
    parameter = p;
    undoManagerReference = undo;
    if (parameter != nullptr)
        parameter->addListener (this);
    repaint();
}

void SuiteValueDisplay::setMappedParameter (zufx::ParamMapper*, juce::RangedAudioParameter* shown)
{
    if (shownParameter != nullptr && shownParameter != parameter)
        shownParameter->removeListener (this);
    shownParameter = shown;
    // The bound parameter already notifies this object, so showing that same one needs no second
    // registration.
    if (shownParameter != nullptr && shownParameter != parameter)
        shownParameter->addListener (this);
    repaint();
}

void SuiteValueDisplay::setTextArea (juce::Rectangle<int> area)
{
    textArea = area;
    repaint();
}

void SuiteValueDisplay::setJustification (juce::Justification j)
{
    justification = j;
    repaint();
}

juce::String SuiteValueDisplay::getDisplayedText() const
{
    auto* shown = shownParameter != nullptr ? shownParameter : parameter;
    if (shown == nullptr)
        return {};
    auto text = shown->getCurrentValueAsText();
    const auto label = shown->getLabel();
    // A value text of "3.2" with the label "dB" becomes "3.2 dB"; without a label no trailing
    // space is added.
    return label.isEmpty() ? text : text + " " + label;
}

int SuiteValueDisplay::currentState() const
{
    if (!isEnabled())
        return disabledState;
    // Pressed outranks hovered, so a drag that leaves the component keeps its pressed colour.
    return down ? mouseDownState : over ? mouseOverState
                                        : normalState;
}

void SuiteValueDisplay::paint (juce::Graphics& g)
{
    g.setColour (stateColours[(size_t) currentState()]);
    g.setFont (labelFont);
    const auto area = textArea.isEmpty() ? getLocalBounds() : textArea;
    g.drawFittedText (getDisplayedText(), area, justification, 1, 0.8f);
}

void SuiteValueDisplay::mouseEnter (const juce::MouseEvent&)
{
    over = true;
    repaint();
}

void SuiteValueDisplay::mouseExit (const juce::MouseEvent&)
{
    over = false;
    repaint();
}

void SuiteValueDisplay::mouseDown (const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    down = true;
    // Drag steps are measured from this value and not from the previous step, so clamping at an
    // end adds up no error.
    dragStartValue = parameter->getValue();
    firstDragStep = true;
    parameter->beginChangeGesture();
    repaint();
}

void SuiteValueDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (parameter == nullptr || !down)
        return;
    // Upward distances are negative: from 0.5, dragging 50 pixels up gives 0.5 + 50 / 200 = 0.75,
    // and 100 pixels or more stops at 1.
    const float value = juce::jlimit (0.0f, 1.0f, dragStartValue - (float) e.getDistanceFromDragStartY() / dragPixelsForFullRange);
    // Returning here keeps firstDragStep set, so the transaction name goes with the first step
    // that really changes the value.
    if (value == parameter->getValue())
        return;
    // The first step opens the drag's transaction; the rest merge into it.
    kelo::ui::changeParameter (*parameter, value, undoManagerReference,
                               firstDragStep ? "Slider change " + parameter->getName (1024) : juce::String());
    firstDragStep = false;
}

void SuiteValueDisplay::mouseUp (const juce::MouseEvent&)
{
    // Ends the gesture only if mouseDown began one, which keeps begin and end calls paired.
    if (parameter != nullptr && down)
        parameter->endChangeGesture();
    down = false;
    repaint();
}

void SuiteValueDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    // Already at the default, a double-click makes no gesture and no undo step.
    if (parameter == nullptr || parameter->getValue() == parameter->getDefaultValue())
        return;
    parameter->beginChangeGesture();
    kelo::ui::changeParameter (*parameter, parameter->getDefaultValue(), undoManagerReference,
                               "Slider change " + parameter->getName (1024));
    parameter->endChangeGesture();
}

void SuiteValueDisplay::parameterValueChanged (int, float)
{
    // Parameter callbacks can come from the audio thread, where a component must not be repainted;
    // the flag moves the repaint to the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        repaint();
    else
        pendingRepaint.raise (1);
}
