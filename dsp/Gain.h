#pragma once

#include "dsp/Numeric.h"
#include "dsp/Processor.h"

namespace zufx
{
/** A linear gain factor with a 10 ms glide: every input, output, trim, level
    and routing gain of the graphs. */
class Gain : public Processor,
             public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr const char* gainId = "gain";
    static constexpr float defaultMaximumGain = plus24DecibelGain;

    /** The "gain" parameter runs from 0 to maximumGain with 1.0 at the centre of travel. */
    explicit Gain (float maximumGain = defaultMaximumGain);
    ~Gain() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;
    void reset() override;
    const std::atomic<Settled>* getSettledState() const noexcept override { return &settled; }

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterFloat* getGainParameter() const noexcept { return gainParameter; }

    /** Scales channels 0 and 1 sample by sample while the ramp moves, then the
        rest of the block, all channels, by the target in one operation. */
    static void applyRamp (juce::AudioBuffer<float>& buffer, LinearRamp<float>& ramp) noexcept;

    /** floor(0.01 × sampleRate): the glide of every gain. */
    static int rampLengthFor (double sampleRate) noexcept;

private:
    juce::AudioParameterFloat* gainParameter = nullptr;
    LinearRamp<float> ramp;
    // Settled at unity or at 0 a block only passes or clears: set by a block, cleared by any change.
    std::atomic<Settled> settled{Settled::no};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gain)
};
} // namespace zufx
