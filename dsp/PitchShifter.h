#pragma once

#include "dsp/FractionalDelayLine.h"
#include "dsp/ProcessorWithBypass.h"

namespace zufx
{
/** Fixed-interval pitch shifter: one read position per channel moves through
    a fractional delay line at a speed other than the write speed, sweeping a
    window around a centre delay; when it leaves the window it jumps to the
    far edge behind a linear cross-fade. Outputs the shifted signal only. */
class PitchShifter : public ProcessorWithBypass
{
public:
    struct Ids
    {
        static constexpr const char* delay = "delay";
        static constexpr const char* shiftCoarse = "shiftCoarse";
        static constexpr const char* shiftFine = "shiftFine";
        static constexpr const char* grainSize = "grainSize";
        static constexpr const char* crossFade = "crossFade";
    };

    PitchShifter();
    ~PitchShifter() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    bool prepareReset() override;
    void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    juce::AudioParameterFloat* delay = nullptr;
    juce::AudioParameterInt* shiftCoarse = nullptr;
    juce::AudioParameterFloat* shiftFine = nullptr;
    juce::AudioParameterFloat* grainSize = nullptr;
    juce::AudioParameterFloat* crossFade = nullptr;

    double sampleRate = 44100.0;
    FractionalDelayLine delayLine;
    // The delay the line reads at when a read asks for a negative one: the last
    // one set, on either channel (juce::dsp::DelayLine keeps one for all).
    float lastDelay = 0.0f;
    float readDelay = -1.0f;
    float outgoingDelay = 0.0f;
    bool crossFading = false;
    int crossFadeCounter = 0;
    int crossFadeLength = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifter)
};
} // namespace zufx
