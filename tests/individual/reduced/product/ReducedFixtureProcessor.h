#pragma once

#include "products/individual/IndividualAudioProcessor.h"

namespace kelotest
{
/** A product on the single-module base without its stages: one knob and one gain node of
    its own between the graph's input and output, nothing from the base. */
class ReducedFixtureProcessor : public IndividualAudioProcessor
{
public:
    static constexpr const char* levelId = "reduced_level";

    ReducedFixtureProcessor()
        : IndividualAudioProcessor (Stages::none)
    {
    }

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    juce::AudioParameterFloat* levelParameter = nullptr;
    zufx::Graph* reducedGraph = nullptr;
    zufx::Gain* reducedLevel = nullptr;
};

// The fixture built and started, for its entry file.
juce::AudioProcessor* createReducedFixtureProcessor();
} // namespace kelotest
