#pragma once

#include "dsp/ProcessorWithBypass.h"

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
    /** The stages are first-order all-passes in topology-preserving form (the
        maths of juce::dsp::FirstOrderTPTFilter in all-pass mode). All stages of
        a channel share the sample's cutoff, so their coefficients are computed
        once per channel and sample, and both channels run side by side in one
        vector. Each stage keeps twice its state, the form in which its
        output and update take it. See runStages() for the form of a stage. */
    void runStages (float* left, float* right, const float* gLeft, const float* gRight, int numSamples, int count, float k) noexcept;

    juce::AudioParameterFloat* lfoFreq = nullptr;
    juce::AudioParameterFloat* minCutoff = nullptr;
    juce::AudioParameterFloat* maxCutoff = nullptr;
    juce::AudioParameterFloat* stereoPhase = nullptr;
    juce::AudioParameterInt* numStages = nullptr;
    juce::AudioParameterFloat* feedback = nullptr;

    double sampleRate = 44100.0;
    alignas (16) float twiceStates[maxStages][4] = {}; // left, right and two unused lanes
    double phase = 0.0;
    float leftMemory = 0.0f, rightMemory = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Phaser)
};
} // namespace zufx
