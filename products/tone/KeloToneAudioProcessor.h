#pragma once

#include "dsp/MessageThreadFlags.h"
#include "dsp/ParamMapper.h"
#include "products/individual/IndividualAudioProcessor.h"
#include "products/modules/ResolvedModePresets.h"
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
    /** Host parameter ids: the module's own, and any of this product alone. */
    struct Ids
    {
        static constexpr const char* toneLow = ToneModule::Ids::low;
        static constexpr const char* toneMid = ToneModule::Ids::mid;
        static constexpr const char* toneHigh = ToneModule::Ids::high;
        static constexpr const char* toneLowFreq = ToneModule::Ids::lowFrequency;
        static constexpr const char* toneMidFreq = ToneModule::Ids::midFrequency;
        static constexpr const char* toneHighFreq = ToneModule::Ids::highFrequency;
        static constexpr const char* toneLpf = ToneModule::Ids::lpf;
        static constexpr const char* toneHpf = ToneModule::Ids::hpf;
        static constexpr const char* toneExciterGain = ToneModule::Ids::exciterGain;
        static constexpr const char* airMode = ToneModule::Ids::airMode;
    };

    /** Background presets of the build and of the air modes ("Modern", "Vintage"). */
    static constexpr const char* onLoadPresetName = "KeloTone_onLoad";
    static constexpr const char* airModernPresetName = "KeloPro_AirSlider_Modern";
    static constexpr const char* airVintagePresetName = "KeloPro_AirSlider_Vintage";

    /** The head filters' knobs must stay this far apart (octaves)... */
    static constexpr float minimumFilterSeparationOctaves = 0.49f;
    /** ...and the one pushed away lands this far from the other. */
    static constexpr float pushedFilterSeparationOctaves = 0.5f;
    /** The low-pass leaves the signal above this value of its knob. */
    static constexpr float lowPassOpenThreshold = 0.99f;

    KeloToneAudioProcessor() = default;
    ~KeloToneAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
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

    zufx::IIRFilter* tonePreHPF = nullptr;
    zufx::IIRFilter* tonePreLPF = nullptr;
    zufx::ParamMapper* toneLPFParamMapper = nullptr;
    zufx::ParamMapper* toneHPFParamMapper = nullptr;

    /** The module and its nodes (tone.toneGraph, tone.eqBand, tone.exciterGain, ...). */
    ToneModule tone;

    /** Heard by the editor's curve view. */
    juce::ChangeBroadcaster eqChangeBroadcaster;

private:
    void updateToneFilters (int changedParameterIndex);
    void updateFilterBypass();
    void updateAirMode();
    void sendEqChangeMessage();

    /** Sets a head-filter knob the coupling moved: at once with its
        notification on the message thread; elsewhere the value and the
        filter now, the notification (the host's display) on the message thread. */
    void pushCutoffKnob (juce::AudioParameterFloat& knob, zufx::ParamMapper& mapper, float controlValue);

    enum MessageThreadWork : std::uint32_t
    {
        notifyLpf = 1,
        notifyHpf = 2,
        sendEqChange = 4
    };
    void runMessageThreadWork (std::uint32_t work);

    // Looked up once after the build, so that no dispatch searches by id.
    const zufx::ParamMapper::MappedTarget* lpfMapperTarget = nullptr;
    const zufx::ParamMapper::MappedTarget* hpfMapperTarget = nullptr;
    juce::RangedAudioParameter* preHPFBypass = nullptr;
    juce::RangedAudioParameter* preHPFDisplay = nullptr;
    juce::RangedAudioParameter* preLPFBypass = nullptr;
    juce::RangedAudioParameter* preLPFDisplay = nullptr;

    // The air presets resolved ahead, so automation may switch them on the audio thread.
    ResolvedModePresets airPresets{getBackgroundPresets()};

    // Last, so that it goes first and no work runs on a half-destroyed processor.
    zufx::MessageThreadFlags messageThreadWork{[this] (std::uint32_t work)
                                               { runMessageThreadWork (work); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloToneAudioProcessor)
};

// The deliverable built and started, for its entry file.
juce::AudioProcessor* createKeloToneProcessor();
