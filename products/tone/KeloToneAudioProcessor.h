#pragma once

#include "dsp/MessageThreadFlags.h"
#include "dsp/ParamMapper.h"
#include "products/individual/IndividualAudioProcessor.h"
#include "products/modules/ResolvedModePresets.h"
#include "products/modules/ToneEQCurveSource.h"
#include "products/modules/ToneHeadFilters.h"
#include "products/modules/ToneModule.h"

#include <cstdint>

namespace zufx
{
class IIRFilter;
} // namespace zufx

/** Kelo Tone: the suite's Tone module on its own, on the single-module base,
    behind a high-pass and a low-pass head filter. Three knobs drive the six
    equaliser bands' gains, three more their frequencies, one the air exciter;
    the head filters follow their two knobs, which the processor keeps at least
    half an octave apart, and each filter leaves the signal at the end of its
    travel. A change that may move the equaliser curve is announced through
    eqChangeBroadcaster, always on the message thread. */
class KeloToneAudioProcessor : public IndividualAudioProcessor,
                               public juce::ChangeListener
{
public:
    /** Background presets of the build and of the air modes ("Modern", "Vintage"). */
    static constexpr const char* onLoadPresetName = "KeloTone_onLoad";
    static constexpr const char* airModernPresetName = "KeloPro_AirSlider_Modern";
    static constexpr const char* airVintagePresetName = "KeloPro_AirSlider_Vintage";

    KeloToneAudioProcessor();
    ~KeloToneAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    /** A restored state keeps its filter knobs as stored. */
    bool setStateFromXml (const juce::XmlElement& xml, bool fromPreset) override;
    juce::Array<ModeInfo> getModeList() override;

    /** A head or band filter changed a setting: the curve may have moved. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Null until init has run createParameters and buildGraph.
    juce::AudioParameterFloat* toneLowParameter = nullptr;
    juce::AudioParameterFloat* toneMidParameter = nullptr;
    juce::AudioParameterFloat* toneHighParameter = nullptr;
    juce::AudioParameterFloat* toneLowFreqParameter = nullptr;
    juce::AudioParameterFloat* toneMidFreqParameter = nullptr;
    juce::AudioParameterFloat* toneHighFreqParameter = nullptr;
    juce::AudioParameterFloat* toneLpfParameter = nullptr;
    juce::AudioParameterFloat* toneHpfParameter = nullptr;
    juce::AudioParameterFloat* toneExciterGainParameter = nullptr;
    juce::AudioParameterChoice* airModeParameter = nullptr;

    /** The module and its head filters, to read their nodes (views, tests). */
    const ToneModule& getTone() const noexcept { return tone; }
    const ToneHeadFilters& getToneFilters() const noexcept { return toneFilters; }

    /** Heard by the editor's curve view. */
    juce::ChangeBroadcaster eqChangeBroadcaster;

    /** What the EQ curve view draws: the head filters only while they play. */
    ToneEQCurveSource::Parts eqCurveParts();

private:
    /** The two filters before the module and their knobs' rule. */
    ToneHeadFilters toneFilters;

    /** The module and its nodes. */
    ToneModule tone;

    void updateAirMode();
    void sendEqChangeMessage();

    // The air presets resolved ahead, so automation may switch them on the audio thread.
    ResolvedModePresets airPresets{getBackgroundPresets()};

    // Last, so that it goes first and no work runs on a half-destroyed processor.
    zufx::MessageThreadFlags eqChangeMessages{[this] (std::uint32_t)
                                              { eqChangeBroadcaster.sendChangeMessage(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloToneAudioProcessor)
};

// The deliverable built and started, for its entry file.
juce::AudioProcessor* createKeloToneProcessor();
