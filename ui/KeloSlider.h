#pragma once

#include "dsp/MessageThreadFlags.h"
#include "plugin/UIPropertiesSource.h"
#include "ui/ComponentWithControlParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TargetedUndoManagerReference;
class ValueEditor;

/** A slider over the normalised range (0 to 1) of one parameter: each gesture
    (drag, wheel, double- or Alt-click to the default) is one undoable step
    "Slider change <name>", the slider follows changes made elsewhere without
    recording them, and it can carry a value pop-up (a sibling in its parent). */
class KeloSlider : public juce::Slider,
                   public juce::AudioProcessorParameter::Listener,
                   public juce::Value::Listener,
                   public UIPropertiesSource,
                   public ComponentWithControlParameter
{
public:
    static constexpr int rotaryDragDistance = 450;
    static constexpr int valueEditorHideDelayMs = 1500;

    explicit KeloSlider (juce::Slider::SliderStyle style);
    ~KeloSlider() override;

    virtual void setControlParameter (juce::RangedAudioParameter* newParameter, TargetedUndoManagerReference* undo);
    juce::RangedAudioParameter* getControlParameter() override { return parameter; }
    TargetedUndoManagerReference* getUndoManagerReference() const noexcept { return undoManagerReference; }

    /** A value pop-up at (x, y) in the parent's coordinates over the background image. */
    void addValueEditor (int x, int y, const juce::String& backgroundImage);
    ValueEditor* getValueEditor() const noexcept { return valueEditor.get(); }

    /** Asked by the look-and-feel. */
    virtual int getThumbRadius() { return 12; }
    virtual juce::Rectangle<int> getSliderBounds() { return getLocalBounds(); }
    virtual void updateDisplay() { repaint(); }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    using juce::Slider::valueChanged;
    void valueChanged() override;
    void valueChanged (juce::Value& value) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** Tuning properties for a property editor; nothing in the products attaches to them. */
    juce::Value sliderStyleValue, skewFactorValue, symmetricSkewValue, dragSensitivityValue, velocitySensitivityValue,
        velocityOffsetValue;
    /** Snapping while dragging, in the parameter's units: without and with Shift. */
    float snapSteps[2] = {0.0f, 0.0f};

protected:
    juce::RangedAudioParameter* parameter = nullptr;
    TargetedUndoManagerReference* undoManagerReference = nullptr;
    std::unique_ptr<ValueEditor> valueEditor;

private:
    void followParameter();

    bool inGesture = false;
    zufx::MessageThreadFlags pendingUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloSlider)
};
