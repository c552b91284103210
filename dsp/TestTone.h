#pragma once

#include "dsp/Processor.h"

namespace zufx
{
/** Replaces the signal with a sine or white noise on both channels, or passes
    it ("Off"); the suite's test signal after its input gain. */
class TestTone : public Processor
{
public:
    static constexpr const char* toneId = "tone";
    static constexpr const char* gainId = "gain";
    static constexpr const char* frequencyId = "freq";

    enum Tone
    {
        off = 0,
        sine,
        whiteNoise
    };

    TestTone();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;

    juce::AudioParameterChoice* getToneParameter() const noexcept { return toneParameter; }
    juce::AudioParameterFloat* getGainParameter() const noexcept { return gainParameter; }
    juce::AudioParameterFloat* getFrequencyParameter() const noexcept { return frequencyParameter; }

private:
    juce::AudioParameterChoice* toneParameter = nullptr;
    juce::AudioParameterFloat* gainParameter = nullptr;
    juce::AudioParameterFloat* frequencyParameter = nullptr;

    double currentSampleRate = 44100.0;
    float phase = 0.0f;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestTone)
};
} // namespace zufx
