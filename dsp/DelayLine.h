#pragma once

#include "dsp/ClearAhead.h"
#include "dsp/Processor.h"
#include "dsp/StateCrossfader.h"

#include <vector>

namespace zufx
{
/** Delays a stereo signal by a whole number of samples, set in milliseconds or
    in samples; no feedback, no interpolation. A new delay time cross-fades from
    the old read position to the new one. The compressors' look-ahead delays. */
class DelayLine : public Processor,
                  public juce::AudioProcessorParameter::Listener
{
public:
    enum Unit
    {
        milliseconds = 0,
        samples = 1
    };

    static constexpr const char* delayTimeId = "delayTime";
    static constexpr const char* crossfadeTimeId = "crossfadeTime";

    /** A read position into the owner's rings. */
    struct Tap
    {
        void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
        void reset() noexcept {}
        void process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;
        void processInPlace (float* const* io, int numChannels, int numSamples) noexcept;

        const DelayLine* owner = nullptr;
        float delay = 0.0f; // in the owner's unit
        int unit = milliseconds;
        int delayInSamples = 0;
    };

    DelayLine (float maximumDelay, int unit);
    ~DelayLine() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;
    bool prepareReset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterFloat* getDelayTimeParameter() const noexcept { return delayTimeParam; }
    juce::AudioParameterFloat* getCrossfadeTimeParameter() const noexcept { return crossfadeTimeParam; }

    /** The newest tap's delay in samples (0 until prepared). */
    int getDelayInSamples();

    /** Samples each ring holds. */
    int getRingSize() const noexcept { return ringSize; }

private:
    void processChunk (float* left, float* right, int numSamples) noexcept;
    bool clearRings (int maxSamples) noexcept;
    void readRing (int channel, float* out, int delayInSamples, int numSamples) const noexcept;

    juce::AudioParameterFloat* delayTimeParam = nullptr;
    juce::AudioParameterFloat* crossfadeTimeParam = nullptr;

    const int unit;
    const float maximumDelay;
    double sampleRate = 44100.0;
    int maximumBlockSize = 0;

    std::vector<float> rings[2];
    int writePositions[2]{};
    ClearAhead ringsClear;
    int ringSize = 0;

    StateCrossfader<Tap> crossfader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayLine)
};
} // namespace zufx
