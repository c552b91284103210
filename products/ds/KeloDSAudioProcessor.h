#pragma once

#include "products/individual/IndividualAudioProcessor.h"
#include "products/modules/DeEsserModule.h"

/** Kelo DS: the suite's split-band de-esser on its own, on the
    single-module base without its stages (no gain stages, meters or modes). Two host parameters
    drive the module's two mappers; the background presets "global" and "ds"
    set everything else once, when the graph is built. */
class KeloDSAudioProcessor : public IndividualAudioProcessor
{
public:
    /** The on-load background preset. */
    static constexpr const char* onLoadPresetName = "ds";

    KeloDSAudioProcessor()
        : IndividualAudioProcessor (Stages::none)
    {
    }
    ~KeloDSAudioProcessor() override = default;

    juce::AudioProcessorEditor* createEditor() override;
    /** Both knobs act only through their mappers. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    /** A state of another product (one that names parameters Kelo DS does not have and
        neither of its two knobs) is refused, and changes nothing. */
    juce::Result checkState (const juce::XmlElement& xml, bool fromPreset) override;
    bool setStateFromXml (const juce::XmlElement& xml, bool fromPreset) override;

    // Null until init has run createParameters and buildGraph.
    juce::AudioParameterFloat* deEsserAmountParameter = nullptr;
    juce::AudioParameterFloat* deEsserFreqParameter = nullptr;

    /** The module, to read its nodes (views, tests). */
    const DeEsserModule& getDeEsser() const noexcept { return deEsser; }

private:
    /** The module and its nodes. */
    DeEsserModule deEsser;
};

// The deliverable built and started, for its entry file.
juce::AudioProcessor* createKeloDSProcessor();
