#pragma once

#include "products/individual/IndividualAudioProcessor.h"
#include "products/modules/MappedValue.h"
#include "products/modules/SpaceModule.h"

namespace zufx
{
class Gain;
class ParamMapper;
} // namespace zufx

/** Kelo Space: the suite's Space module on its own, a convolution reverb over
    fourteen impulse responses and a tempo delay side by side, both ducked by
    the input, beside a dry path with its own level. The base gives it the gain
    stages, the meters and the fourteen modes; it adds nine knobs, most of which
    reach the graph through parameter mappers, and switches the duck
    compressors and the delay's rate and mode itself. */
class KeloSpaceAudioProcessor : public IndividualAudioProcessor
{
public:
    /** Host parameter ids: this product's own (the module's are SpaceModule::Ids). */
    struct Ids
    {
        static constexpr const char* dryLevel = "dry_level";
    };

    /** Background presets the build applies after "global". */
    static constexpr const char* onLoadPresetName = "KeloSpace_Space_onLoad";

    KeloSpaceAudioProcessor();
    ~KeloSpaceAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    juce::Array<ModeInfo> getModeList() override;

    /** Duck bypasses, delay time and delay mode into the graph; a no-op before the build. */
    void updateSpaceParameters();

    /** The dry path's gain factor as the dry knob shows it: decibels with one
        decimal, "+" when above 0, "0.0" within 0.1 dB of unity, and "-∞" at
        -99.9 dB and below (the range ends at -100 dB, which means silence). */
    static juce::String dryGainToText (float gain, int maximumStringLength);

    //==============================================================================
    /** The choice texts of "delay_rate" and their lengths in sixteenth notes. */
    juce::StringArray delayRateNames;
    juce::Array<float> delayRateSixteenths;

    // Host parameters, owned by the parameter tree; null until init.
    juce::AudioParameterFloat* reverbDecayTimeParameter = nullptr;
    juce::AudioParameterFloat* spaceToneParameter = nullptr;
    juce::AudioParameterFloat* reverbDuckParameter = nullptr;
    juce::AudioParameterFloat* spaceReverbLevelParameter = nullptr;
    juce::AudioParameterChoice* delayRateParameter = nullptr;
    juce::AudioParameterChoice* delayModeParameter = nullptr;
    juce::AudioParameterFloat* delayDuckParameter = nullptr;
    juce::AudioParameterFloat* spaceDelayLevelParameter = nullptr;
    juce::AudioParameterFloat* dryLevelParameter = nullptr;

    /** The module, to read its nodes (views, tests). */
    const SpaceModule& getSpace() const noexcept { return space; }

    /** The dry path's nodes, read-only (tests, checks); null until buildGraph. */
    struct DryNodes
    {
        const zufx::Gain* dryGain;
        const zufx::ParamMapper* dryParamMapper;
    };
    DryNodes getDryNodes() const noexcept { return {dryGain, dryParamMapper}; }

    /** What the dry knob's value field shows: the dry path's gain, with the dry
        mapper to take a typed gain back; empty until buildGraph. */
    MappedValue dryGainShown() const;

private:
    // The dry path, on the root graph; null until buildGraph.
    zufx::Gain* dryGain = nullptr;
    zufx::ParamMapper* dryParamMapper = nullptr;

    /** "spaceGraph" and its nodes, named like the nodes; owned by the graphs. */
    SpaceModule space;

    /** The base applies the mode presets; the module only reads their names (to
        prepare a mode's impulse response ahead of its preset). */
    struct PresetNamesOnly : ModePresets::Loader
    {
        int slotOf (const juce::String&) override { return 0; }
        void apply (int) override {}
    };
    PresetNamesOnly presetNamesOnly;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloSpaceAudioProcessor)
};

// The deliverable built and started, for its entry file.
juce::AudioProcessor* createKeloSpaceProcessor();
