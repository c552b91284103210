#pragma once

#include "dsp/FractionalDelayLine.h"
#include "dsp/Numeric.h"
#include "dsp/ProcessorWithBypass.h"

namespace zufx
{
/** Three-voice stereo chorus: each channel sums three taps of one fractional
    delay line, each tap swept by its own sine LFO, the right channel's LFOs
    offset by a stereo phase. Wet signal only, scaled by an output gain. */
class Chorus : public ProcessorWithBypass
{
public:
    static constexpr int numVoices = 3;

    struct Ids
    {
        static constexpr const char* delay = "delay";
        static constexpr const char* depth = "depth";
        static constexpr const char* stereoPhase = "stereoPhase";
        static constexpr const char* lfoFreqPrefix = "lfoFreq"; // followed by the voice index 0..2
        static constexpr const char* outputGain = "outputGain";
    };

    Chorus();
    ~Chorus() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    bool prepareReset() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    juce::AudioParameterFloat* delay = nullptr;
    juce::AudioParameterFloat* depth = nullptr;
    juce::AudioParameterFloat* stereoPhase = nullptr;
    juce::AudioParameterFloat* lfoFreq[numVoices]{};
    juce::AudioParameterFloat* outputGain = nullptr;

    double sampleRate = 44100.0;
    FractionalDelayLine delayLine;
    double phases[numVoices]{};
    LinearRamp<float> gain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chorus)
};
} // namespace zufx
