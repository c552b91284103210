#pragma once

#include "products/individual/IndividualAudioProcessor.h"
#include "products/modules/SfxModule.h"

/** Kelo SFX: the suite's effects module on its own, on the single-module
    base. Eleven modes are eleven background presets over one graph that holds
    every effect at once; the "SFX Knob" blends the mode's effect against the
    dry path along the curves the preset sets, and the "Enhance" knob drives
    the three-band enhancer after the effects, which leaves the signal while
    the knob is below 1 %. */
class KeloSFXAudioProcessor : public IndividualAudioProcessor
{
public:
    /** The on-load background preset. */
    static constexpr const char* onLoadPresetName = "KeloSFX_onLoad";

    KeloSFXAudioProcessor() = default;
    ~KeloSFXAudioProcessor() override = default;

    juce::AudioProcessorEditor* createEditor() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    juce::Array<ModeInfo> getModeList() override;

    // Null until init has run createParameters and buildGraph.
    juce::AudioParameterFloat* sfxControlParameter = nullptr;
    juce::AudioParameterFloat* enhanceParameter = nullptr;

    /** The module, to read its nodes (views, tests). */
    const SfxModule& getSfx() const noexcept { return sfx; }

private:
    /** The module and its nodes; built without a trim. */
    SfxModule sfx;
};

// The deliverable built and started, for its entry file.
juce::AudioProcessor* createKeloSFXProcessor();
