/*
 * Binds a JUCE slider to one parameter, with both in normalised 0 to 1 units. A user's move runs
 * from valueChanged() to the parameter and the undo history, and the drag callbacks frame it as
 * one host gesture and one transaction. Changes from elsewhere return through
 * parameterValueChanged() and followParameter(), which sends no notification and so cannot loop. A
 * pop-up value editor shares the parameter, and a set of juce::Value objects reconfigures the
 * slider when they are edited.
 */
#include "ui/KeloSlider.h"

#include "plugin/TargetedUndoManagerReference.h"
#include "plugin/UndoTransactionNames.h"
#include "ui/MessageThread.h"
#include "ui/ParameterChange.h"
#include "ui/ValueEditor.h"

namespace
{
bool isRotaryStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}
constexpr double velocitySensitivity = 0.339, velocityOffset = 0.036;
} // namespace

KeloSlider::KeloSlider (juce::Slider::SliderStyle style)
    : pendingUpdate ([this] (std::uint32_t)
                     { followParameter(); })
{
    // An interval of zero leaves the slider continuous; steps come from snapValue() instead.
    setRange (0.0, 1.0, 0.0);
    setSliderStyle (style);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    if (isRotaryStyle (style))
        setMouseDragSensitivity (rotaryDragDistance);
    setVelocityModeParameters (velocitySensitivity, 1, velocityOffset, true, juce::ModifierKeys::commandModifier);
    setWantsKeyboardFocus (true);

    // The values are filled before the listener is attached, so this set-up triggers no
    // valueChanged (juce::Value&).
    sliderStyleValue = (int) style;
    skewFactorValue = 1.0;
    symmetricSkewValue = false;
    dragSensitivityValue = getMouseDragSensitivity();
    velocitySensitivityValue = velocitySensitivity;
    velocityOffsetValue = velocityOffset;
    for (auto* v : {&sliderStyleValue, &skewFactorValue, &symmetricSkewValue, &dragSensitivityValue,
                    &velocitySensitivityValue, &velocityOffsetValue})
        v->addListener (this);
}

KeloSlider::~KeloSlider()
{
    // The parameter must outlive the slider or be detached first with setControlParameter
    // (nullptr, ...).
    if (parameter != nullptr)
        parameter->removeListener (this);
}

// Rebinds the slider; a null parameter detaches it. The old listener goes before the new one is
// added, so a repeated call with the same parameter does not register twice.
void KeloSlider::setControlParameter (juce::RangedAudioParameter* newParameter, TargetedUndoManagerReference* undo)
{
    undoManagerReference = undo;
    if (parameter != nullptr)
    {
        parameter->removeListener (this);
        setDoubleClickReturnValue (false, 0.5, juce::ModifierKeys::altModifier);
    }
    parameter = newParameter;
    if (parameter != nullptr)
    {
        parameter->addListener (this);
        // The notification arrives in valueChanged(), which finds the parameter already at this
        // value and stops, so binding makes no undo step.
        setValue (parameter->getValue(), juce::sendNotificationAsync);
        setDoubleClickReturnValue (true, parameter->getDefaultValue(), juce::ModifierKeys::altModifier);
    }
    if (valueEditor != nullptr)
        valueEditor->editor.setControlParameter (parameter, undoManagerReference);
    repaint();
}

void KeloSlider::addValueEditor (int x, int y, const juce::String& backgroundImage)
{
    // Replaces and destroys any earlier editor. Without a parent yet, the new one waits until
    // parentHierarchyChanged() adds it.
    valueEditor = std::make_unique<ValueEditor>();
    valueEditor->setBackgroundImage (backgroundImage);
    valueEditor->setTopLeftPosition (x, y);
    if (parameter != nullptr)
        valueEditor->editor.setControlParameter (parameter, undoManagerReference);
    if (auto* parent = getParentComponent())
        parent->addChildComponent (valueEditor.get());
}

void KeloSlider::followParameter()
{
    // A report raised on another thread can arrive after the parameter has been detached.
    if (parameter == nullptr)
        return;
    setValue (parameter->getValue(), juce::dontSendNotification); // no undo step, nothing to the host
    updateDisplay();
}

void KeloSlider::parameterValueChanged (int, float)
{
    if (kelo::ui::isMessageThread())
        followParameter();
    else
        pendingUpdate.raise (1);
}

void KeloSlider::valueChanged()
{
    if (parameter == nullptr)
        return;
    const auto newValue = (float) getValue();
    // Stops the echo when the slider merely repeats what the parameter already holds.
    if (juce::approximatelyEqual (newValue, parameter->getValue()))
        return;

    // Outside a gesture (keys, code) the change is a step of its own rather than a
    // merge into whatever transaction came last.
    const auto name = inGesture ? juce::String()
                                : UndoTransactionNames::named (UndoTransactionNames::sliderChange, parameter->getName (1000));
    kelo::ui::changeParameter (*parameter, newValue, undoManagerReference, name);
}

void KeloSlider::startedDragging()
{
    // Set before the null test, so the flag follows the drag even without a parameter.
    inGesture = true;
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    // One transaction opened at the start collects every value of the drag, so a single undo
    // returns to where it began.
    if (undoManagerReference != nullptr)
        if (auto* manager = undoManagerReference->getManager())
            manager->beginNewTransaction (
                UndoTransactionNames::named (UndoTransactionNames::sliderChange, parameter->getName (1000)));
}

void KeloSlider::stoppedDragging()
{
    inGesture = false;
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void KeloSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    // A disabled slider still hears the mouse but moves nothing: no value to show.
    if (valueEditor != nullptr && isEnabled())
        valueEditor->show();
}

void KeloSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    // There is no enabled test here, so a slider disabled in mid-drag still starts its editor's
    // timer.
    if (valueEditor != nullptr)
        valueEditor->startTimer (valueEditorHideDelayMs);
}

void KeloSlider::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();
    // The editor is a sibling, not a child, so it has to move along when the slider gets another
    // parent. The comparison avoids adding it again to the same one.
    if (valueEditor != nullptr)
        if (auto* parent = getParentComponent(); parent != nullptr && valueEditor->getParentComponent() != parent)
            parent->addChildComponent (valueEditor.get());
}

double KeloSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    // Values set by code or the host pass unrounded; only a drag snaps.
    if (parameter == nullptr || dragMode == notDragging)
        return attemptedValue;
    // Shift selects the second step, and a step of zero or less turns snapping off.
    const auto step = snapSteps[juce::ModifierKeys::currentModifiers.isShiftDown() ? 1 : 0];
    if (step <= 0.0f)
        return attemptedValue;
    // Rounds in the parameter's real units, since equal steps there need not be equal in 0 to 1.
    // With a step of 0.5, a real value of 3.3 becomes 6.6, then 7, then 3.5.
    const auto real = parameter->convertFrom0to1 ((float) attemptedValue);
    return parameter->convertTo0to1 (std::round (real / step) * step);
}

void KeloSlider::valueChanged (juce::Value& value)
{
    // Matches by shared source because the Value passed in may be a different object from the
    // member. Settings that share a setter are applied in pairs, so changing one keeps the other.
    if (value.refersToSameSourceAs (sliderStyleValue))
        setSliderStyle ((juce::Slider::SliderStyle) (int) sliderStyleValue.getValue());
    else if (value.refersToSameSourceAs (skewFactorValue) || value.refersToSameSourceAs (symmetricSkewValue))
        setSkewFactor ((double) skewFactorValue.getValue(), (bool) symmetricSkewValue.getValue());
    else if (value.refersToSameSourceAs (dragSensitivityValue))
        setMouseDragSensitivity ((int) dragSensitivityValue.getValue());
    else if (value.refersToSameSourceAs (velocitySensitivityValue) || value.refersToSameSourceAs (velocityOffsetValue))
        setVelocityModeParameters ((double) velocitySensitivityValue.getValue(), 1, (double) velocityOffsetValue.getValue(),
                                   true, juce::ModifierKeys::commandModifier);
}
