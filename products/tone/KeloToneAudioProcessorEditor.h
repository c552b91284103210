#pragma once

#include "dsp/MessageThreadFlags.h"
#include "products/individual/IndividualAudioProcessorEditor.h"
#include "products/modules/ToneEQCurveSource.h"
#include "products/tone/KeloToneAudioProcessor.h"
#include "ui/EQCurveView.h"
#include "ui/FFTDisplayComponent.h"
#include "ui/ImageComponent.h"
#include "ui/SpriteParamToggleButton.h"
#include "ui/SpriteSlider.h"

#include <array>

/** Kelo Tone's editor: the single-module editor with the tone controls: three band gain
    sliders, the EQ curve whose points set the band frequencies and gains over the
    spectrum analyser (and the button that hides it), the air slider with its mode switch
    and glow, and the high- and low-pass sliders on one shared track. Its layout is the
    data in KeloToneEditorLayout; this class binds the controls before it, derives the
    curve's geometry and the tracks from the laid-out sizes after it, and greys the
    sliders and buttons out while the plug-in is bypassed (the curve stays draggable). */
class KeloToneAudioProcessorEditor : public IndividualAudioProcessorEditor
{
public:
    static constexpr int designWidth = 420;
    static constexpr int designHeight = 625;

    explicit KeloToneAudioProcessorEditor (KeloToneAudioProcessor& processor);
    ~KeloToneAudioProcessorEditor() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void initUI_gen() override;
    void initUI_pregen() override;
    void initUI_postgen() override;
    void bypassStateChanged (bool bypassed) override;

    /** Shows the current air mode's glow, as bright as the air amount. Message thread. */
    void updateAirGlow();

    /** A linear slider's track: the thumb at the start of its travel and the end point. */
    struct Track
    {
        juce::Rectangle<int> start;
        juce::Point<int> end;
    };
    /** The filter sliders' track from their height. */
    static Track filterSliderTrack (int height) noexcept;
    /** The band and air sliders' track from their width. */
    static Track verticalSliderTrack (int width) noexcept;
    /** The glow's opacity (0 to 255) for an air amount of 0 to 1. */
    static int airGlowAlpha (float amount) noexcept;

    //==============================================================================
    KeloToneAudioProcessor& productProcessor;

    std::array<SpriteVerticalSlider, 3> eqSlider;
    SpriteVerticalSlider airSlider;
    SpriteHorizontalSlider lpfSlider, hpfSlider;
    ToneEQCurveSource eqCurveSource;
    EQCurveView eqCurveView;
    FFTDisplayComponent eqFFTDisplayView;
    SpriteButton eqFFTDisplayButton;
    ImageComponent airGlow, airGlowVintage;
    SpriteParamToggleButton airModeButton;

    /** Row "eqCurveViewReferencePoints": middle band centre x, 0 dB line y (editor
        coordinates), band spacing, pixels per 6 dB. */
    juce::Rectangle<int> eqCurveViewReferencePoints;

protected:
    juce::Component* findProductComponent (const juce::String& path) override;
    juce::Rectangle<int>* findRectangle (const juce::String& path) override;

private:
    // Air changes from other threads (automation, the audio thread) only raise a flag;
    // the glow follows here, never after the editor is gone.
    zufx::MessageThreadFlags pendingAirGlow{[this] (std::uint32_t)
                                            { updateAirGlow(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloToneAudioProcessorEditor)
};
