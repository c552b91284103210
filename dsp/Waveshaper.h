#pragma once

#include "dsp/Numeric.h"
#include "dsp/ProcessorWithBypass.h"

namespace zufx
{
/** Memoryless saturator: pre gain, one of four transfer curves whose hardness
    "shape" sets, post gain and a dry/wet mix. The dynamics chain's soft clipper
    and the effects module's saturation stage. */
class Waveshaper : public ProcessorWithBypass
{
public:
    struct Ids
    {
        static constexpr const char* type = "type";
        static constexpr const char* preGain = "pregain";
        static constexpr const char* shape = "shape";
        static constexpr const char* postGain = "postgain";
        static constexpr const char* wetMix = "wetMix";
    };

    /** The indices of the "type" choice. */
    enum Type
    {
        off = 0,
        hardClip,
        cubic,
        arctan,
        tanh
    };

    Waveshaper();
    ~Waveshaper() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The transfer curve of a type at a shape (clamped to [0, 1]); the identity for "Off". */
    static float transfer (int type, float shape, float x) noexcept;

private:
    juce::AudioParameterChoice* type = nullptr;
    juce::AudioParameterFloat* preGain = nullptr;
    juce::AudioParameterFloat* shape = nullptr;
    juce::AudioParameterFloat* postGain = nullptr;
    juce::AudioParameterFloat* wetMix = nullptr;

    double sampleRate = 44100.0;
    LinearRamp<float> preGainRamp, shapeRamp, postGainRamp, wetMixRamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Waveshaper)
};
} // namespace zufx
