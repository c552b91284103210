#include "dsp/Waveshaper.h"

#include "dsp/ParameterBuilders.h"

namespace zufx
{
namespace
{
constexpr float maximumGain = 15.848933f; // +24 dB

// One curve's constants, derived once per sample from the smoothed shape.
struct Curve
{
    Curve (int curveType, float shape) noexcept
        : type (curveType)
        , v (juce::jlimit (0.0f, 1.0f, shape))
    {
        switch (type)
        {
            case Waveshaper::cubic:
                c = 0.3333333f * v + 0.6666667f;
                break;
            case Waveshaper::arctan:
                c = 3.1315928f * v + 0.01f;
                break;
            case Waveshaper::tanh:
                c = 1.99f * v + 0.01f;
                break;
            default:
                c = v;
                break;
        }
    }

    float apply (float x) const noexcept
    {
        switch (type)
        {
            case Waveshaper::hardClip:
                return juce::jlimit (-v, v, x);
            case Waveshaper::cubic:
                if (x > 1.0f)
                    return c;
                if (x < -1.0f)
                    return -c;
                return x + (c - 1.0f) * x * x * x;
            case Waveshaper::arctan:
                return std::atan (c * x) / c;
            case Waveshaper::tanh:
                return std::tanh (c * x) / c;
            default:
                return x;
        }
    }

    int type;
    float v;
    float c = 0.0f;
};
} // namespace

float Waveshaper::transfer (int curveType, float shapeValue, float x) noexcept
{
    return Curve (curveType, shapeValue).apply (x);
}

Waveshaper::Waveshaper()
    : ProcessorWithBypass (1, 1)
{
    using PID = juce::ParameterID;

    type = new juce::AudioParameterChoice (PID (Ids::type, 1), "Type",
                                           juce::StringArray{"Off", "Hard Clip", "Cubic", "Arctan", "Tanh"}, off);
    addParameter (type);

    preGain = makeGainParameter (PID (Ids::preGain, 1), "Pre-Gain", 0.0f, maximumGain, 1.0f, makeGainAttributes()).release();
    addParameter (preGain);

    shape = new juce::AudioParameterFloat (PID (Ids::shape, 1), "Shape", juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 1.0f);
    addParameter (shape);

    postGain = makeGainParameter (PID (Ids::postGain, 1), "Post-Gain", 0.0f, maximumGain, 1.0f, makeGainAttributes()).release();
    addParameter (postGain);

    wetMix = new juce::AudioParameterFloat (PID (Ids::wetMix, 1), "Wet/Dry Mix", juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 1.0f,
                                            juce::AudioParameterFloatAttributes()
                                                .withLabel ("% wet")
                                                .withStringFromValueFunction (percentToIntegerText)
                                                .withValueFromStringFunction (percentFromText));
    addParameter (wetMix);

    for (auto* p : getParameters())
        p->addListener (this);

    reset();
}

Waveshaper::~Waveshaper() = default;

void Waveshaper::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::prepareToPlay (newSampleRate, maximumBlockSize);
    sampleRate = newSampleRate;
    const int rampLength = (int) std::floor (0.01 * sampleRate);
    for (auto* ramp : {&preGainRamp, &shapeRamp, &postGainRamp, &wetMixRamp})
        ramp->reset (rampLength);
    reset();
}

void Waveshaper::reset()
{
    const juce::ScopedLock sl (mutex);
    preGainRamp.setCurrentAndTargetValue (preGain->get());
    shapeRamp.setCurrentAndTargetValue (shape->get());
    postGainRamp.setCurrentAndTargetValue (postGain->get());
    wetMixRamp.setCurrentAndTargetValue (wetMix->get());
}

void Waveshaper::parameterValueChanged (int parameterIndex, float newValue)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::parameterValueChanged (parameterIndex, newValue);

    if (parameterIndex == preGain->getParameterIndex())
        preGainRamp.setTargetValue (preGain->get());
    else if (parameterIndex == shape->getParameterIndex())
        shapeRamp.setTargetValue (shape->get());
    else if (parameterIndex == postGain->getParameterIndex())
        postGainRamp.setTargetValue (postGain->get());
    else if (parameterIndex == wetMix->getParameterIndex())
        wetMixRamp.setTargetValue (wetMix->get());
}

void Waveshaper::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);
    const int curveType = type->getIndex();
    if (curveType == off)
        return;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());
    float* channels[2] = {nullptr, nullptr};
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = buffer.getWritePointer (ch);

    for (int i = 0; i < numSamples; ++i)
    {
        const float p = preGainRamp.getNextValue();
        const Curve curve (curveType, shapeRamp.getNextValue());
        const float q = postGainRamp.getNextValue();
        const float w = wetMixRamp.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = channels[ch][i];
            channels[ch][i] = x * (1.0f - w) + curve.apply (x * p) * q * w;
        }
    }
}
} // namespace zufx
