#pragma once

#include "dsp/Processor.h"

namespace zufx
{
/** Picks input A (channels 0/1), input B (channels 2/3) or their product;
    used in front of a gain-reduction meter. */
class Multiplier : public Processor
{
public:
    static constexpr const char* outputTypeId = "outputType";

    enum OutputType
    {
        outputA = 0,
        outputB,
        outputAB
    };

    Multiplier();

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;
    void reset() override {}

    juce::AudioParameterChoice* getOutputTypeParameter() const noexcept { return outputTypeParameter; }

private:
    juce::AudioParameterChoice* outputTypeParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Multiplier)
};
} // namespace zufx
