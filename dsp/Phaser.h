#pragma once

#include "dsp/ProcessorWithBypass.h"

#include <cstdint>
#include <cstring>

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
    /** One first-order all-pass in topology-preserving form (the maths of
        juce::dsp::FirstOrderTPTFilter in all-pass mode). All stages of a channel
        share the sample's cutoff, so the coefficient is computed once per
        channel and sample instead of once per stage: same result, one tangent.

        The stage keeps twice its state and takes twice G. Doubling is exact in
        floating point, so every value is twice the textbook one to the last bit,
        and 2y comes straight out of the sum: one operation less on the path
        from stage to stage, which sets the phaser's speed. */
    struct Stage
    {
        float twiceState = 0.0f;

        float process (float x, float twiceG) noexcept
        {
            const float twiceV = twiceG * (x - twiceState * 0.5f);
            const float twiceY = twiceV + twiceState;
            // Snap to zero at a state of 1e-8 (and from NaN), without a branch:
            // a branch on the state's sign mispredicts on every noisy signal.
            const float next = twiceY + twiceV;
            const std::uint32_t keep = 0u - (std::uint32_t) (std::abs (next) > 2.0e-8f);
            std::uint32_t bits;
            std::memcpy (&bits, &next, sizeof (bits));
            bits &= keep;
            std::memcpy (&twiceState, &bits, sizeof (bits));
            return twiceY - x;
        }
    };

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
