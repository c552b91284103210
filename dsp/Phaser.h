#pragma once

#include "dsp/ProcessorWithBypass.h"

#include <juce_dsp/juce_dsp.h>

namespace zufx
{
/** Stereo chain of up to 32 first-order all-pass stages per channel, their
    common cutoff swept exponentially between two limits by one sine LFO, with
    one-sample feedback around the chain. Outputs the chain only. */
class Phaser : public ProcessorWithBypass
{
public:
    static constexpr int maxStages = 32;

    struct Ids
    {
        static constexpr const char* lfoFreq = "lfoFreq";
        static constexpr const char* minCutoff = "minCutoff";
        static constexpr const char* maxCutoff = "maxCutoff";
        static constexpr const char* stereoPhase = "stereoPhase";
        static constexpr const char* numStages = "numStages";
        static constexpr const char* feedback = "feedback";
    };

    Phaser();
    ~Phaser() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    using Stage = juce::dsp::FirstOrderTPTFilter<float>;

    static float processChain (Stage* stages, int count, float cutoff, float input, float& memory, float feedbackAmount) noexcept;

    juce::AudioParameterFloat* lfoFreq = nullptr;
    juce::AudioParameterFloat* minCutoff = nullptr;
    juce::AudioParameterFloat* maxCutoff = nullptr;
    juce::AudioParameterFloat* stereoPhase = nullptr;
    juce::AudioParameterInt* numStages = nullptr;
    juce::AudioParameterFloat* feedback = nullptr;

    double sampleRate = 44100.0;
    Stage leftStages[maxStages], rightStages[maxStages];
    double phase = 0.0;
    float leftMemory = 0.0f, rightMemory = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Phaser)
};
} // namespace zufx
