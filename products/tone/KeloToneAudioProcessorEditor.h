#pragma once

#include "products/individual/IndividualAudioProcessorEditor.h"
#include "products/modules/TonePanel.h"
#include "products/tone/KeloToneAudioProcessor.h"

/** Kelo Tone's editor: the single-module editor with the Tone module's panel, its high-
    and low-pass sliders on one shared track. Its layout is the data in
    KeloToneEditorLayout; this class binds the panel before it, finishes it after it, and
    greys it out while the plug-in is bypassed (the curve stays draggable). */
class KeloToneAudioProcessorEditor : public IndividualAudioProcessorEditor
{
public:
    static constexpr int designWidth = 420;
    static constexpr int designHeight = 625;

    explicit KeloToneAudioProcessorEditor (KeloToneAudioProcessor& processor);
    ~KeloToneAudioProcessorEditor() override;

    void initUI_gen() override;
    void initUI_pregen() override;
    void initUI_postgen() override;
    void bypassStateChanged (bool bypassed) override;

    /** The filter sliders' track from their height. */
    static SliderTrack filterSliderTrack (int height) noexcept;

    //==============================================================================
    KeloToneAudioProcessor& productProcessor;

    TonePanel tonePanel;

protected:
    juce::Component* findProductComponent (const juce::String& path) override;
    juce::Rectangle<int>* findRectangle (const juce::String& path) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloToneAudioProcessorEditor)
};
