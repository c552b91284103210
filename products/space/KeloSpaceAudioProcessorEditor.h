#pragma once

#include "products/individual/IndividualAudioProcessorEditor.h"
#include "products/space/KeloSpaceAudioProcessor.h"
#include "ui/DraggableParamValue.h"
#include "ui/SpriteParamToggleButton.h"
#include "ui/SpriteSlider.h"
#include "ui/SpriteVolumeMeter.h"

#include <array>

/** Kelo Space's editor: the single-module editor with the reverb and delay controls:
    reverb, delay and dry knobs, the tone slider of both effects, the delay-mode button,
    the ducking, decay-time and delay-rate labels and the twelve meters of the two
    effects. Its layout is the data in KeloSpaceEditorLayout; this class binds the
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
    struct Track
    {
        juce::Rectangle<int> start;
        juce::Point<int> end;
    };
    static Track colorSliderTrack (int height) noexcept;

    //==============================================================================
    KeloSpaceAudioProcessor& productProcessor;

    std::array<SpriteVolumeMeter, 2> reverbInMeter, reverbDuckMeter, reverbOutMeter;
    std::array<SpriteVolumeMeter, 2> delayInMeter, delayDuckMeter, delayOutMeter;
    SpriteKnob reverbKnob, delayKnob, dryKnob;
    SpriteHorizontalSlider spaceColorSlider;
    SpriteParamToggleButton delayModeButton;
    DraggableParamValue reverbDuckValue, delayDuckValue, reverbTimeValue, delayTimeValue;

protected:
    juce::Component* findProductComponent (const juce::String& path) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloSpaceAudioProcessorEditor)
};
