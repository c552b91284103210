#pragma once

#include "products/individual/IndividualAudioProcessor.h"
#include "products/modules/DynamicsModule.h"

/** Kelo Comp: the suite's Dynamics module on its own (gate, filters, the
    look-ahead compressor pair with side-chain equalisers, soft clipper, trim)
    between the base's gain stages. Its three knobs act through the module's
    parameter mappers; the only dispatch of its own takes the compressor pair
    out of the signal while "Comp" is below 1 %. It works out the look-ahead
    in samples after every prepare and mode change and keeps it, but the host
    is told a latency of 0 (the base switches latency reports off). */
class KeloCompAudioProcessor : public IndividualAudioProcessor
{
public:
    /** The background preset the build applies after "global". */
    static constexpr const char* onLoadPresetName = "KeloComp_Dynamics_onLoad";

    KeloCompAudioProcessor();
    ~KeloCompAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    juce::AudioProcessorEditor* createEditor() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    juce::Array<ModeInfo> getModeList() override;
    void loadBackgroundPresetForMode (int modeIndex) override;

    //==============================================================================
    // Host parameters, owned by the parameter tree; null until init.
    juce::AudioParameterFloat* gateParameter = nullptr;
    juce::AudioParameterFloat* compParameter = nullptr;
    juce::AudioParameterFloat* compColorParameter = nullptr;

    /** The module, to read its nodes (views, tests). */
    const DynamicsModule& getDynamics() const noexcept { return dynamics; }

private:
    /** "dynamicsGraph" and its nodes, named like the nodes; owned by the graphs. */
    DynamicsModule dynamics;

    /** The two look-ahead delays at the last prepared rate, kept in extraLatencySamples. */
    void storeLookahead();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloCompAudioProcessor)
};

// The deliverable built and started, for its entry file.
juce::AudioProcessor* createKeloCompProcessor();
