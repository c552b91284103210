#pragma once

#include "products/individual/IndividualAudioProcessorEditor.h"
#include "products/modules/SpacePanel.h"
#include "products/space/KeloSpaceAudioProcessor.h"

/** Kelo Space's editor: the single-module editor with the Space module's panel and the
    product's own dry knob. Its layout is the data in KeloSpaceEditorLayout; this class binds the
    controls before it, sets what needs the laid-out sizes after it, and greys the
    reverb and delay controls out while the plug-in is bypassed (the dry path stays as
    it is: it is not part of the effects). */
class KeloSpaceAudioProcessorEditor : public IndividualAudioProcessorEditor
{
public:
    static constexpr int designWidth = 420;
    static constexpr int designHeight = 633;

    explicit KeloSpaceAudioProcessorEditor (KeloSpaceAudioProcessor& processor);
    ~KeloSpaceAudioProcessorEditor() override;

    void initUI_gen() override;
    void initUI_pregen() override;
    void initUI_postgen() override;
    void bypassStateChanged (bool bypassed) override;

    /** Thumb at the start of the tone slider's travel and the end point, from its height. */
    static SliderTrack colorSliderTrack (int height) noexcept;

    //==============================================================================
    KeloSpaceAudioProcessor& productProcessor;

    SpacePanel spacePanel;
    SpriteKnob dryKnob;

protected:
    juce::Component* findProductComponent (const juce::String& path) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloSpaceAudioProcessorEditor)
};
