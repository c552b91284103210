#pragma once

#include "products/comp/KeloCompAudioProcessor.h"
#include "products/individual/IndividualAudioProcessorEditor.h"
#include "products/modules/DynamicsPanel.h"
#include "ui/SpriteSlider.h"
#include "ui/SpriteVolumeMeter.h"

/** Kelo Comp's editor: the single-module editor with the compressor's own controls: the
    Comp knob, the vertical gate slider whose pop-up reads the gate threshold in dB, the
    colour display and the gain-reduction and gate meters. Its layout is the data in
    KeloCompEditorLayout; this class binds the controls before it, sets the gate track,
    the threshold read-out and the display's text area after it, and greys the three
    controls out while bypassed (the meters keep showing levels). */
class KeloCompAudioProcessorEditor : public IndividualAudioProcessorEditor
{
public:
    static constexpr int designWidth = 420;
    static constexpr int designHeight = 560;
    /** The gate pop-up's text field sits this much lower than on a plain pop-up. */
    static constexpr int gateFieldDrop = 2;

    explicit KeloCompAudioProcessorEditor (KeloCompAudioProcessor& processor);
    ~KeloCompAudioProcessorEditor() override;

    void initUI_gen() override;
    void initUI_pregen() override;
    void initUI_postgen() override;
    void bypassStateChanged (bool bypassed) override;

    /** The gate thumb (w × w) at the bottom of its travel and its top-left at the top,
        from the slider's width; the thumb rises with the gate value. */
    static SliderTrack gateSliderTrack (int width) noexcept;

    //==============================================================================
    KeloCompAudioProcessor& productProcessor;

    DynamicsPanel dynamicsPanel;
    // Kelo Comp's own kinds of the panel's meters and gate slider.
    SpriteVolumeMeter compMeter, gateMeter;
    SpriteVerticalSlider gateSlider;

protected:
    juce::Component* findProductComponent (const juce::String& path) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloCompAudioProcessorEditor)
};
