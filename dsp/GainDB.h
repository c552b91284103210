/*
 * Declares a processor whose parameter is in decibels but whose ramp runs in linear gain, with
 * targetGain converting from one to the other.
 */
#pragma once

#include "dsp/Numeric.h"
#include "dsp/Processor.h"

namespace zufx
{
/** A gain set in decibels (-100 dB is silence) with a 10 ms glide; the
    effects module's dry path. */
class GainDB : public Processor,
               public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr const char* gainId = "gain";

    GainDB();
    ~GainDB() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterFloat* getGainParameter() const noexcept { return gainParameter; }

private:
    // Reads the parameter afresh on each call: 0 dB gives 1, -20 dB gives 0.1.
    float targetGain() const noexcept;

    // Owned by the processor once the constructor has added it, so it is not deleted here.
    juce::AudioParameterFloat* gainParameter = nullptr;
    LinearRamp<float> ramp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainDB)
};
} // namespace zufx
