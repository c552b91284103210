#pragma once

#include "dsp/MessageThreadFlags.h"
#include "products/modules/ModulePanel.h"
#include "products/modules/ToneEQCurveSource.h"
#include "ui/EQCurveView.h"
#include "ui/FFTDisplayComponent.h"
#include "ui/ImageComponent.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteParamToggleButton.h"

#include <array>

class ToneHeadFilters;
class TargetedUndoManagerReference;

/** The Tone module's controls, in the suite and in Kelo Tone: three band gain sliders,
    the EQ curve whose points set the bands over the spectrum analyser (and the button
    that hides it), the air slider with its mode switch and glow, and the high- and
    low-pass sliders. The glow follows the air amount and mode from any thread once the
    layout is done. */
class TonePanel : public ModulePanel,
                  private juce::AudioProcessorParameter::Listener
{
public:
    struct Parameters
    {
        std::array<juce::RangedAudioParameter*, 3> bandGains{};
        juce::AudioParameterFloat* airAmount = nullptr;
        juce::AudioParameterChoice* airMode = nullptr;
        juce::RangedAudioParameter* hpf = nullptr;
        juce::RangedAudioParameter* lpf = nullptr;
    };

    TonePanel (const ToneEQCurveSource::Parts& curveParts, FFTDisplay& analyser, TargetedUndoManagerReference& undo);
    ~TonePanel() override;

    void bind (const Parameters& parameters, TargetedUndoManagerReference* undo);

    /** After the layout, in editor: the curve's geometry and its band gain pop-ups, the
        spectrum behind the curve, the filter pop-ups in Hz, the sliders' tracks (the
        filters' from the product's filterTrack) and the air switch and glow. */
    void finishLayout (juce::Component& editor, const ToneHeadFilters& filters, SliderTrack (*filterTrack) (int height));

    /** Row "eqCurveViewReferencePoints" of the layout, or nullptr. */
    juce::Rectangle<int>* findRectangle (const juce::String& name);

    /** Shows the current air mode's glow, as bright as the air amount. Message thread. */
    void updateAirGlow();

    /** The band and air sliders' track from their width. */
    static SliderTrack verticalSliderTrack (int width) noexcept;
    /** The glow's opacity (0 to 255) for an air amount of 0 to 1: 0.8 of full at most,
        rounded half to even. */
    static int airGlowAlpha (float amount) noexcept;

    std::array<SpriteVerticalSlider, 3> eqSlider;
    SpriteVerticalSlider airSlider;
    SpriteHorizontalSlider lpfSlider, hpfSlider;
    ToneEQCurveSource eqCurveSource;
    EQCurveView eqCurveView;
    FFTDisplayComponent eqFFTDisplayView;
    SpriteButton eqFFTDisplayButton;
    ImageComponent airGlow, airGlowVintage;
    SpriteParamToggleButton airModeButton;

    /** Middle band centre x, 0 dB line y (editor coordinates), band spacing, pixels per 6 dB. */
    juce::Rectangle<int> eqCurveViewReferencePoints;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    FFTDisplay& spectrum;
    juce::AudioParameterFloat* airAmount = nullptr;
    juce::AudioParameterChoice* airMode = nullptr;
    bool listening = false;

    // Air changes from other threads (automation, the audio thread) only raise a flag;
    // the glow follows here, never after the panel is gone.
    zufx::MessageThreadFlags pendingAirGlow{[this] (std::uint32_t)
                                            { updateAirGlow(); }};
};
