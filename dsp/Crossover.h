#pragma once

#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "dsp/Processor.h"

#include <array>
#include <memory>

namespace zufx
{
/** Splits a stereo signal into low, mid and high bands on three output buses
    (channels 0/1, 2/3, 4/5) with four IIR filters of one slope at Q 1/sqrt(2),
    so the default 24 dB/oct gives Linkwitz-Riley pairs that sum flat. Each band
    has a 10 ms gain ramp, so enabling or soloing a band never clicks. */
class Crossover : public Processor,
                  public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr const char* lowCrossoverFreqId = "paramLowCrossoverFreq";
    static constexpr const char* highCrossoverFreqId = "paramHighCrossoverFreq";
    static constexpr const char* slopeId = "paramSlope";
    static constexpr const char* lowEnableId = "paramLowEnable";
    static constexpr const char* highEnableId = "paramHighEnable";
    static constexpr const char* soloBandId = "paramSoloBand";

    enum Solo
    {
        soloNone = 0,
        soloLow = 1,
        soloMid = 2,
        soloHigh = 3
    };

    static constexpr float bandQ = 0.70710677f;

    Crossover();
    ~Crossover() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;
    void reset() override;

    void setName (const juce::String& newName) override;
    void setRootProcessor (juce::AudioProcessor* root, bool recursive) override;
    juce::String getOutputName (int channel) override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** 0 low-pass (low band), 1 high-pass and 2 low-pass (mid band), 3 high-pass (high band). */
    IIRFilter& getFilter (int index) noexcept { return *filters[(size_t) index]; }

    /** The band gain's target: 1 on, 0 off. */
    float getBandTarget (int band) const noexcept { return bandGains[(size_t) band].getTargetValue(); }

private:
    void updateCutoffs (float frequency, int firstFilter, int secondFilter);
    void updateSlopes();
    void updateBands();

    juce::AudioParameterFloat* lowCrossoverFreqParam = nullptr;
    juce::AudioParameterFloat* highCrossoverFreqParam = nullptr;
    juce::AudioParameterFloat* slopeParam = nullptr;
    juce::AudioParameterBool* lowEnableParam = nullptr;
    juce::AudioParameterBool* highEnableParam = nullptr;
    juce::AudioParameterChoice* soloBandParam = nullptr;

    double sampleRate = -1.0;
    std::array<std::unique_ptr<IIRFilter>, 4> filters;
    std::array<LinearRamp<float>, 3> bandGains{LinearRamp<float> (1.0f), LinearRamp<float> (1.0f), LinearRamp<float> (1.0f)};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Crossover)
};
} // namespace zufx
