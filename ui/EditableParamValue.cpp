#include "ui/EditableParamValue.h"

#include "dsp/ParamMapper.h"
#include "plugin/UndoTransactionNames.h"
#include "ui/GraphicsResource.h"
#include "ui/MessageThread.h"
#include "ui/ParameterChange.h"
#include "ui/TypedValueText.h"

#include <cmath>

namespace
{
constexpr int maximumTextLength = 1000;

bool isFinite (float v) noexcept
{
    return std::isfinite (v);
}

/** A plain value limited to the parameter's range, then normalised. */
float normalisedFromPlain (const juce::RangedAudioParameter& p, float plain)
{
    const auto& range = p.getNormalisableRange();
    return p.convertTo0to1 (juce::jlimit (range.start, range.end, plain));
}

/** The parameter's own reading of text, in its own units; nothing when it gives no
    finite value. A reading that the range's curve cannot take (a negative number on
    a logarithmic range) is retried as the text's number, clamped first. */
std::optional<float> plainFromOwnParsing (const juce::RangedAudioParameter& p, const juce::String& text)
{
    const float normalised = p.getValueForText (text);
    if (isFinite (normalised))
        return p.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));

    if (!text.containsAnyOf ("0123456789"))
        return std::nullopt;
    const float number = text.trim().getFloatValue();
    if (!isFinite (number))
        return std::nullopt;
    const auto& range = p.getNormalisableRange();
    return juce::jlimit (range.start, range.end, number);
}
} // namespace

EditableParamValue::EditableParamValue()
    : pendingUpdate ([this] (std::uint32_t)
                     { updateText(); })
{
    setJustification (juce::Justification::centredTop);
    setSelectAllWhenFocused (true);
    const std::pair<int, juce::uint32> colours[] = {
        {juce::TextEditor::backgroundColourId, 0x00000000},
        {juce::TextEditor::textColourId, 0xffa3a6b5},
        {juce::TextEditor::highlightColourId, 0xff4a4d61},
        {juce::TextEditor::highlightedTextColourId, 0xffa3a6b5},
        {juce::TextEditor::outlineColourId, 0x00000000},
        {juce::TextEditor::focusedOutlineColourId, 0x00000000},
        {juce::TextEditor::shadowColourId, 0x00000000},
        {juce::CaretComponent::caretColourId, 0xff4a4d61},
    };
    for (const auto& [id, argb] : colours)
        setColour (id, juce::Colour (argb));
    const auto font = GraphicsResource::getInstance()->getFont (GraphicsResource::medium).withHeight (11.0f);
    setFont (font.withExtraKerningFactor (0.07f));
    applyFontToAllText (font.withExtraKerningFactor (0.07f));
    updateText();
}

EditableParamValue::~EditableParamValue()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
    if (mappedParameter != nullptr && mappedParameter != parameter)
        mappedParameter->removeListener (this);
}

void EditableParamValue::setControlParameter (juce::RangedAudioParameter* newParameter, TargetedUndoManagerReference* undo)
{
    if (parameter != nullptr)
        parameter->removeListener (this);
    parameter = newParameter;
    undoManagerReference = undo;
    if (parameter != nullptr)
        parameter->addListener (this);
    updateText();
}

void EditableParamValue::setMappedParameter (const zufx::ParamMapper* newMapper, juce::RangedAudioParameter* newMapped)
{
    if (mappedParameter != nullptr)
        mappedParameter->removeListener (this);
    mapper = newMapper;
    mappedParameter = newMapped;
    if (mappedParameter != nullptr)
        mappedParameter->addListener (this);
    updateText();
}

void EditableParamValue::setShowLabel (bool shouldShow)
{
    showLabel = shouldShow;
    updateText();
}

void EditableParamValue::setSpaceBeforeLabel (bool shouldSpace)
{
    spaceBeforeLabel = shouldSpace;
    updateText();
}

void EditableParamValue::setStateAlpha (int state, float alpha)
{
    if (!juce::isPositiveAndBelow (state, 4))
        return;
    stateAlpha[state] = alpha;
    if (displayState == state)
        updateDisplayState();
}

void EditableParamValue::setTextColour (int colourId, juce::Colour colour)
{
    setColour (colourId, colour);
    clear();
    updateText();
}

void EditableParamValue::updateText()
{
    auto* shown = getShownParameter();
    if (shown == nullptr)
    {
        setText ({}, true);
        return;
    }

    auto text = valueToTextFunction ? valueToTextFunction (shown->convertFrom0to1 (shown->getValue()), maximumTextLength)
                                    : shown->getCurrentValueAsText();
    if (showLabel)
        text << (spaceBeforeLabel ? " " : "") << shown->getLabel();
    setText (text, true);
}

juce::String EditableParamValue::textOf (float plain) const
{
    auto* shown = getShownParameter();
    return valueToTextFunction ? valueToTextFunction (plain, maximumTextLength)
                               : shown->getText (shown->convertTo0to1 (plain), maximumTextLength);
}

std::optional<float> EditableParamValue::valueForText (juce::String text) const
{
    if (parameter == nullptr)
        return std::nullopt;

    // A choice takes one of its own names, nothing else: its reading makes the first
    // choice of any other text.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter); choice != nullptr && mappedParameter == nullptr)
    {
        const int index = choice->choices.indexOf (text.trim(), true);
        if (index < 0)
            return std::nullopt;
        return choice->convertTo0to1 ((float) index);
    }

    // Only one number, in the field's unit or one that converts to it, ever reaches a reading.
    auto& shown = *getShownParameter();
    const auto& range = shown.getNormalisableRange();
    // The field's unit: its parameter's label, else what its own text writes after the number.
    auto unit = shown.getLabel().trim();
    if (unit.isEmpty())
        unit = TypedValueText::unitOf (textOf (range.end));
    const auto typed = TypedValueText::valueIn (text, unit);
    if (!typed)
        return std::nullopt;

    // Past an end of the range, however far, is that end: the field's own texts of the
    // ends say where they lie in its unit (a gain's low end is -inf).
    std::optional<float> plain;
    const auto low = TypedValueText::valueIn (textOf (range.start), unit);
    const auto high = TypedValueText::valueIn (textOf (range.end), unit);
    if (low && high && *low <= *high)
    {
        if (*typed >= *high)
            plain = range.end;
        else if (*typed <= *low)
            plain = range.start;
    }

    if (!plain)
    {
        const auto number = TypedValueText::numberText (*typed);
        if (textToValueFunction)
        {
            const float v = textToValueFunction (number);
            if (isFinite (v))
                plain = v;
        }
        else
        {
            plain = plainFromOwnParsing (shown, number);
        }
    }
    if (!plain)
        return std::nullopt;

    if (mappedParameter != nullptr)
    {
        const float target = juce::jlimit (range.start, range.end, *plain);
        float control = 0.0f;
        if (mapper != nullptr)
            for (const auto& entry : mapper->getTargets())
                if (entry.parameter == mappedParameter)
                {
                    control = mapper->controlValueForTarget (entry, target);
                    break;
                }
        if (!isFinite (control))
            return std::nullopt;
        return normalisedFromPlain (*parameter, control);
    }
    return normalisedFromPlain (*parameter, *plain);
}

void EditableParamValue::commitText()
{
    if (parameter == nullptr)
        return;

    // Refused text, or a value the parameter has already, leaves the parameter alone
    // and no change comes to show the value again: the field does it.
    const auto newValue = valueForText (getText());
    if (!newValue || juce::approximatelyEqual (*newValue, parameter->getValue()))
    {
        updateText();
        return;
    }

    // Inside a gesture, as a drag is, so hosts recording touch automation keep it.
    parameter->beginChangeGesture();
    kelo::ui::changeParameter (*parameter, *newValue, undoManagerReference,
                               UndoTransactionNames::named (UndoTransactionNames::editableParamValueChange,
                                                            parameter->getName (maximumTextLength)));
    parameter->endChangeGesture();
}

void EditableParamValue::parameterValueChanged (int, float)
{
    if (kelo::ui::isMessageThread())
        updateText();
    else
        pendingUpdate.raise (1);
}

void EditableParamValue::updateDisplayState()
{
    if (!isEnabled())
        displayState = disabledState;
    else if (hasKeyboardFocus (false))
        displayState = focusedState;
    else if (isMouseOver (false))
        displayState = mouseOverState;
    else
        displayState = normalState;

    const auto alphaByte = juce::jlimit (0, 255, juce::roundToInt (stateAlpha[displayState] * 255.0f));
    if (juce::roundToInt (getAlpha() * 255.0f) != alphaByte)
        setAlpha ((float) alphaByte / 255.0f);
}

void EditableParamValue::giveAwayFocus()
{
    if (!hasKeyboardFocus (false))
        return;
    const juce::ScopedValueSetter<bool> own (leaving, true);
    giveAwayKeyboardFocus();
}

void EditableParamValue::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseEnter (e);
    updateDisplayState();
}

void EditableParamValue::mouseExit (const juce::MouseEvent& e)
{
    juce::TextEditor::mouseExit (e);
    updateDisplayState();
}

void EditableParamValue::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    updateDisplayState();
}

void EditableParamValue::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    updateDisplayState();
    // After Return the text was committed once already, and after Escape it must not be.
    if (!leaving)
        commitText();
    giveAwayFocus();
}

void EditableParamValue::enablementChanged()
{
    juce::TextEditor::enablementChanged();
    updateDisplayState();
}

void EditableParamValue::returnPressed()
{
    commitText();
    giveAwayFocus();
}

void EditableParamValue::escapePressed()
{
    updateText();
    giveAwayFocus();
    juce::TextEditor::escapePressed();
}

void EditableParamValue::mouseDoubleClick (const juce::MouseEvent&)
{
    // A double-click picks the whole value, never one word of it ("0" of "0.0 dB").
    selectAll();
}
