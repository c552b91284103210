#pragma once

#include "dsp/Numeric.h"
#include "dsp/ProcessorWithBypass.h"

namespace zufx
{
/** Stereo-linked dynamics with two thresholds: above the upper one it
    compresses (or expands), below the lower one it lifts quiet signals (or
    pushes them down), with one knee, a gain ceiling, an amount factor that
    scales the whole gain change, and pre and post gains. The effects module's
    multiband enhancer runs one per band. Output bus 2 carries the reduction. */
class DoubleDynamics : public ProcessorWithBypass
{
public:
    struct Ids
    {
        static constexpr const char* preGain = "paramPreGain";
        static constexpr const char* postGain = "paramPostGain";
        static constexpr const char* wetMix = "paramWetMix";
        static constexpr const char* aboveThreshold = "paramAboveThreshold";
        static constexpr const char* aboveRatio = "paramAboveRatio";
        static constexpr const char* belowThreshold = "paramBelowThreshold";
        static constexpr const char* belowRatio = "paramBelowRatio";
        static constexpr const char* maxGain = "paramMaxGain";
        static constexpr const char* knee = "paramKnee";
        static constexpr const char* timeParamMode = "paramTimeParamMode";
        static constexpr const char* envelopeMode = "paramEnvelopeMode";
        static constexpr const char* peakFollowerAttack = "paramPFAttack";
        static constexpr const char* peakFollowerRelease = "paramPFRelease";
        static constexpr const char* attack = "paramAttack";
        static constexpr const char* release = "paramRelease";
        static constexpr const char* amountFactor = "paramAmountFactor";
        static constexpr const char* timeFactor = "paramTimeFactor";
    };

    /** Index 0 of "paramTimeParamMode": peak follower, then a smoothed gain. */
    static constexpr int timeModeVesk = 0;
    /** Index 1: attack and release (× 0.075) shape the detector; no gain smoothing. */
    static constexpr int timeModeAbleton = 1;
    static constexpr int envelopePeak = 0;
    static constexpr int envelopeRms = 1;

    /** Above 100.1 a ratio counts as infinite. */
    static constexpr float infiniteRatio = 100.2f;

    DoubleDynamics();
    ~DoubleDynamics() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    /** As after silence, where the curve leaves the gain at 1: a graph's prepare
        starts the dynamics settled, not rising from a gain of 0 as a reset does. */
    void jumpToParameters() override;
    juce::String getOutputName (int channel) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** "∞ : 1" above 100.1, "16.641 : 1" from 1, "1 : 2.000" below 1. */
    static juce::String ratioToText (float value, int maximumStringLength);
    /** "inf"/"∞" give 100.2; "a : b" gives a / b; a plain number itself; 1 otherwise. */
    static float ratioFromText (const juce::String& text);

private:
    void createParameters();
    void updateGainTargets() noexcept;
    static float timeCoefficient (float milliseconds, double sampleRate) noexcept;

    juce::AudioParameterFloat* preGain = nullptr;
    juce::AudioParameterFloat* postGain = nullptr;
    juce::AudioParameterFloat* wetMix = nullptr;
    juce::AudioParameterFloat* aboveThreshold = nullptr;
    juce::AudioParameterFloat* aboveRatio = nullptr;
    juce::AudioParameterFloat* belowThreshold = nullptr;
    juce::AudioParameterFloat* belowRatio = nullptr;
    juce::AudioParameterFloat* maxGain = nullptr;
    juce::AudioParameterFloat* knee = nullptr;
    juce::AudioParameterChoice* timeParamMode = nullptr;
    juce::AudioParameterChoice* envelopeMode = nullptr;
    juce::AudioParameterFloat* peakFollowerAttack = nullptr;
    juce::AudioParameterFloat* peakFollowerRelease = nullptr;
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* release = nullptr;
    juce::AudioParameterFloat* amountFactor = nullptr;
    juce::AudioParameterFloat* timeFactor = nullptr;

    double sampleRate = -1.0;
    LinearRamp<float> preGainFactor, postGainFactor, amount, wet;
    float detectorState = 0.0f;
    float smoothedGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoubleDynamics)
};
} // namespace zufx
