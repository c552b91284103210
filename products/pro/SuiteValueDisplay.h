#pragma once

#include "dsp/MessageThreadFlags.h"
#include "ui/ComponentWithControlParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TargetedUndoManagerReference;

namespace zufx
{
class ParamMapper;
}

/** A parameter's value drawn as text that is dragged up and down to change it (the
    compressor colour, de-esser frequency, ducking, reverb time and delay rate). Each
    drag is one undoable step; a double-click returns to the default. It can show a
    parameter that a mapper drives from the bound one (the reverb's decay time).
    Stands in for the toolkit's draggable value display until that exists. */
class SuiteValueDisplay : public juce::Component,
                          public juce::AudioProcessorParameter::Listener,
                          public ComponentWithControlParameter
{
public:
    enum State
    {
        normalState = 0,
        mouseOverState,
        mouseDownState,
        disabledState
    };

    static constexpr float dragPixelsForFullRange = 200.0f;

    SuiteValueDisplay();
    ~SuiteValueDisplay() override;

    void setControlParameter (juce::RangedAudioParameter* parameter, TargetedUndoManagerReference* undo);
    void setMappedParameter (zufx::ParamMapper* mapper, juce::RangedAudioParameter* shown);
    juce::RangedAudioParameter* getControlParameter() override { return parameter; }

    void setTextArea (juce::Rectangle<int> area);
    void setJustification (juce::Justification j);
    juce::String getDisplayedText() const;

    juce::Font labelFont;
    std::array<juce::Colour, 4> stateColours;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void enablementChanged() override { repaint(); }

    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

private:
    int currentState() const;

    juce::RangedAudioParameter* parameter = nullptr;
    juce::RangedAudioParameter* shownParameter = nullptr;
    TargetedUndoManagerReference* undoManagerReference = nullptr;
    juce::Rectangle<int> textArea;
    juce::Justification justification = juce::Justification::centredRight;
    bool over = false, down = false;
    float dragStartValue = 0.0f;
    bool firstDragStep = false;
    zufx::MessageThreadFlags pendingRepaint{[this] (std::uint32_t)
                                            { repaint(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuiteValueDisplay)
};
