#include "dsp/Waveshaper.h"

#include "dsp/ParameterBuilders.h"
#include "dsp/VectorOps.h"

#include <cstdint>
#include <cstring>

namespace zufx
{
namespace
{
// tanh of a float, worked out in double precision and rounded once (the C
// library's single-precision tanh is up to two units in the last place off
// it); plain arithmetic without calls or branches, which a loop vectorises.

// e^u - 1 for u in [-40, 0]: u = k ln 2 + r, |r| <= ln 2 / 2, and
// e^u - 1 = 2^k (e^r - 1) + (2^k - 1), so small u keep their precision.
inline double exponentMinusOne (double u) noexcept
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2High = 0.6931471803691238; // 32 significant bits: k times it is exact
    constexpr double ln2Low = 1.9082149292705877e-10;
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    const double shifted = u * log2e + roundingShift;
    const double k = shifted - roundingShift;
    const double r = (u - k * ln2High) - k * ln2Low;
    // Taylor series of e^r - 1; the first term left out is below 1e-17 of it.
    const double q = r * (1.0 + r * (0.5 + r * (1.6666666666666666e-01 + r * (4.1666666666666664e-02 + r * (8.333333333333333e-03 + r * (1.388888888888889e-03 + r * (1.984126984126984e-04 + r * (2.48015873015873e-05 + r * (2.7557319223985893e-06 + r * (2.755731922398589e-07 + r * (2.505210838544172e-08 + r * (2.08767569878681e-09 + r * 1.6059043836821613e-10))))))))))));

    // 2^k from k in the low bits of the shifted value.
    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));
    const std::uint64_t exponentBits = (bits - 0x4338000000000000u + 1023u) << 52;
    double twoToK;
    std::memcpy (&twoToK, &exponentBits, sizeof (twoToK));
    return twoToK * q + (twoToK - 1.0);
}

// Past 20 tanh is 1 in any precision; the cut keeps e^(-2|z|) in range.
inline float clampForTangent (float z) noexcept
{
    return std::min (std::max (z, -20.0f), 20.0f); // NaN passes
}

// tanh z = -m / (m + 2), m = e^(-2|z|) - 1, for |z| <= 20.
inline double hyperbolicTangent (double z) noexcept
{
    const double m = exponentMinusOne (-2.0 * std::abs (z));
    return std::copysign (m / (-2.0 - m), z);
}

// One curve's constants, derived once per sample from the smoothed shape.
struct ShapingCurve
{
    ShapingCurve (int curveType, float shape) noexcept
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
                return clip (x);
            case Waveshaper::cubic:
                return cubic (x);
            case Waveshaper::arctan:
                return arctan (x);
            case Waveshaper::tanh:
                return tanh (x);
            default:
                return x;
        }
    }

    float clip (float x) const noexcept { return juce::jlimit (-v, v, x); }
    float cubic (float x) const noexcept { return x > 1.0f ? c : (x < -1.0f ? -c : x + (c - 1.0f) * x * x * x); }
    float arctan (float x) const noexcept { return std::atan (c * x) / c; }
    float tanh (float x) const noexcept { return (float) hyperbolicTangent (clampForTangent (c * x)) / c; }

    int type;
    float v;
    float c = 0.0f;
};

// The dry/wet mix of a block at constant gains through one curve.
template <typename Shape>
void shapeBlock (float* samples, int numSamples, float p, float q, float w, Shape&& shape) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        samples[i] = x * (1.0f - w) + shape (x * p) * q * w;
    }
}

// The same through tanh, in three loops that vectorise (wider in the AVX2
// clone, with the same results): the argument, the tangent in double
// precision, the mix.
KELO_VECTOR_CLONES void tanhBlock (float* samples, int numSamples, float p, float q, float w, float c) noexcept
{
    constexpr int chunk = 256;
    float z[chunk];
    double t[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        auto* x = samples + start;
        const int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
            z[i] = clampForTangent (c * (x[i] * p));
        for (int i = 0; i < n; ++i)
            t[i] = hyperbolicTangent ((double) z[i]);
        for (int i = 0; i < n; ++i)
            x[i] = x[i] * (1.0f - w) + (float) t[i] / c * q * w;
    }
}
} // namespace

float Waveshaper::transfer (int curveType, float shapeValue, float x) noexcept
{
    return ShapingCurve (curveType, shapeValue).apply (x);
}

Waveshaper::Waveshaper()
    : ProcessorWithBypass (1, 1)
{
    using PID = juce::ParameterID;

    type = new juce::AudioParameterChoice (PID (Ids::type, 1), "Type",
                                           juce::StringArray{"Off", "Hard Clip", "Cubic", "Arctan", "Tanh"}, off);
    addParameter (type);

    preGain = makeGainParameter (PID (Ids::preGain, 1), "Pre-Gain", 0.0f, plus24DecibelGain, 1.0f, makeGainAttributes()).release();
    addParameter (preGain);

    shape = new juce::AudioParameterFloat (PID (Ids::shape, 1), "Shape", juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 1.0f);
    addParameter (shape);

    postGain = makeGainParameter (PID (Ids::postGain, 1), "Post-Gain", 0.0f, plus24DecibelGain, 1.0f, makeGainAttributes()).release();
    addParameter (postGain);

    wetMix = new juce::AudioParameterFloat (PID (Ids::wetMix, 1), "Wet/Dry Mix", juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 1.0f,
                                            makeAttributes ("% wet", percentToIntegerText, percentFromText));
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

    // Sample by sample while a ramp moves the gains or the curve...
    int i = 0;
    for (; i < numSamples && (preGainRamp.isSmoothing() || shapeRamp.isSmoothing() || postGainRamp.isSmoothing() || wetMixRamp.isSmoothing()); ++i)
    {
        const float p = preGainRamp.getNextValue();
        const ShapingCurve curve (curveType, shapeRamp.getNextValue());
        const float q = postGainRamp.getNextValue();
        const float w = wetMixRamp.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = channels[ch][i];
            channels[ch][i] = x * (1.0f - w) + curve.apply (x * p) * q * w;
        }
    }

    if (i == numSamples)
        return;

    // ...then the rest of the block at the settled values, one loop per curve.
    const float p = preGainRamp.getTargetValue();
    const ShapingCurve curve (curveType, shapeRamp.getTargetValue());
    const float q = postGainRamp.getTargetValue();
    const float w = wetMixRamp.getTargetValue();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = channels[ch] + i;
        const int n = numSamples - i;
        switch (curveType)
        {
            case hardClip:
                shapeBlock (samples, n, p, q, w, [&curve] (float x) noexcept
                            { return curve.clip (x); });
                break;
            case cubic:
                shapeBlock (samples, n, p, q, w, [&curve] (float x) noexcept
                            { return curve.cubic (x); });
                break;
            case arctan:
                shapeBlock (samples, n, p, q, w, [&curve] (float x) noexcept
                            { return curve.arctan (x); });
                break;
            case tanh:
                tanhBlock (samples, n, p, q, w, curve.c);
                break;
            default:
                break;
        }
    }
}
} // namespace zufx
