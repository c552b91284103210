/*
 * Paints a parameter's value as text and lays a text field over it on a double-click. The two take
 * turns: nothing is painted while the field is visible, and the field hides again when keyboard
 * focus leaves. Dragging moves one parameter while another may supply the text; without a separate
 * one, the moved parameter serves for both.
 */
#include "ui/DraggableParamValue.h"

DraggableParamValue::DraggableParamValue()
    : KeloSlider (juce::Slider::RotaryHorizontalVerticalDrag)
{
    editor.setTextColour (juce::TextEditor::textColourId, juce::Colour (0xf2ffffff));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff44c7ff));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff000000));
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff44c7ff));
    editor.setIndents (0, 0);
    editor.setJustification (juce::Justification::centred);
    valueFont = labelFont = editor.getFont();
    addChildComponent (editor);
    // The double-click opens the field rather than returning to the default.
    setDoubleClickReturnValue (false, 0.0);
}

DraggableParamValue::~DraggableParamValue()
{
    // The parameter holds a raw pointer to this listener, so it has to be unhooked here, and the
    // parameter must still exist at this point.
    if (displayParameter != nullptr)
        displayParameter->removeListener (this);
}

void DraggableParamValue::setTextArea (juce::Rectangle<int> area)
{
    textArea = area;
    editor.setBounds (area.getX(), area.getY(), area.getWidth() + 2, area.getHeight());
    repaint();
}

void DraggableParamValue::setJustification (juce::Justification newJustification)
{
    justification = newJustification;
    editor.setJustification (newJustification);
}

void DraggableParamValue::setMappedParameter (const zufx::ParamMapper* newMapper, juce::RangedAudioParameter* newDisplay)
{
    if (displayParameter != nullptr)
        displayParameter->removeListener (this);
    mapper = newMapper;
    displayParameter = newDisplay;
    if (displayParameter != nullptr)
        displayParameter->addListener (this);
    editor.setMappedParameter (mapper, displayParameter);
    repaint();
}

void DraggableParamValue::setControlParameter (juce::RangedAudioParameter* newParameter,
                                               TargetedUndoManagerReference* undo)
{
    KeloSlider::setControlParameter (newParameter, undo);
    // Repeated after the base class has taken the parameter, so that a double-click opens the
    // field whatever that call has set.
    setDoubleClickReturnValue (false, 0.0);
    editor.setControlParameter (newParameter, undo);
}

void DraggableParamValue::resized()
{
    KeloSlider::resized();
    // A text area that has been set wins: the field then keeps its bounds through a resize.
    if (textArea.isEmpty())
        editor.setBounds (0, 0, getWidth() + 2, getHeight());
}

void DraggableParamValue::mouseDoubleClick (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    // JUCE gives focus only to a component that is showing, so the field becomes visible first.
    // With everything selected, the first key typed replaces the old value.
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

void DraggableParamValue::focusOfChildComponentChanged (FocusChangeType)
{
    // The argument includes child components, so the field stays open as long as it has the focus
    // itself.
    if (!hasKeyboardFocus (true))
    {
        editor.setVisible (false);
        repaint();
    }
}

int DraggableParamValue::displayState() const
{
    // The first match decides: a disabled control gives 3 even under a pressed mouse. Both mouse
    // tests leave out the child field.
    if (!isEnabled())
        return 3;
    if (isMouseButtonDown (false))
        return 2;
    if (isMouseOver (false))
        return 1;
    return 0;
}

juce::String DraggableParamValue::valueText() const
{
    auto* shown = displayParameter != nullptr ? displayParameter : parameter;
    if (shown == nullptr)
        return {};
    return valueToTextFunction ? valueToTextFunction (shown->convertFrom0to1 (shown->getValue()), 1000)
                               : shown->getCurrentValueAsText();
}

void DraggableParamValue::paint (juce::Graphics& g)
{
    if (parameter == nullptr || editor.isVisible())
        return;

    // Cannot be null here: the check above guarantees at least the moved parameter. The unit is
    // taken from the same parameter as the value, so the two match.
    auto* shown = displayParameter != nullptr ? displayParameter : parameter;
    const auto colour = stateColours[displayState()];
    juce::AttributedString text;
    text.setJustification (justification);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);
    text.append (valueText(), valueFont, colour);
    if (showLabel)
        text.append ((spaceBeforeLabel ? " " : "") + shown->getLabel(), labelFont, colour);

    const auto area = textArea.getWidth() > 0 && textArea.getHeight() > 0 ? textArea : getLocalBounds();
    juce::TextLayout layout;
    layout.createLayout (text, (float) area.getWidth());
    layout.draw (g, area.toFloat());
}
