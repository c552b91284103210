#pragma once

#include "ui/EditableParamValue.h"

/** The value pop-up of a knob or EQ handle: a background picture with an
    EditableParamValue on it. It fades in on press and out 1500 ms after the
    release, unless the user is typing in it. */
class ValueEditor : public juce::Component,
                    public juce::Timer,
                    public ComponentWithControlParameter
{
public:
    static constexpr int hideDelayMs = 1500;
    static constexpr int fadeMs = 100;

    ValueEditor();

    /** Takes the picture's logical size (keeping the position) and lays the field on it. */
    void setBackgroundImage (const juce::String& imageName);
    const juce::String& getBackgroundImage() const noexcept { return backgroundImageName; }

    /** Stops the hide timer and fades in a hidden pop-up; a visible one is left as it is. */
    void show();

    void timerCallback() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::RangedAudioParameter* getControlParameter() override { return editor.getControlParameter(); }

    EditableParamValue editor;

private:
    juce::String backgroundImageName;
    juce::Image shownBackground; // held while shown, so it stays decoded

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueEditor)
};
