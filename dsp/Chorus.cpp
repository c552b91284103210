#include "dsp/Chorus.h"

#include "dsp/ParameterBuilders.h"
#include "dsp/Trigonometry.h"
#include "dsp/VectorOps.h"

namespace zufx
{
Chorus::Chorus()
    : ProcessorWithBypass (1, 1)
{
    using juce::NormalisableRange;
    using PID = juce::ParameterID;

    delay = new juce::AudioParameterFloat (PID (Ids::delay, 1), "Delay", NormalisableRange<float> (0.0f, 100.0f, 0.0f, tenthAtCentreSkew), 30.0f, makeAttributes ("ms", textTwoDecimals));
    addParameter (delay);
    depth = new juce::AudioParameterFloat (PID (Ids::depth, 1), "Depth", NormalisableRange<float> (0.0f, 20.0f, 0.0f, tenthAtCentreSkew), 1.0f, makeAttributes ("ms", textTwoDecimals));
    addParameter (depth);
    stereoPhase = new juce::AudioParameterFloat (PID (Ids::stereoPhase, 1), "Stereo Phase", NormalisableRange<float> (-180.0f, 180.0f, 0.0f, 1.0f), 45.0f, makeAttributes ("degrees", textTwoDecimals));
    addParameter (stereoPhase);

    for (int k = 0; k < numVoices; ++k)
    {
        lfoFreq[k] = new juce::AudioParameterFloat (PID (Ids::lfoFreqPrefix + juce::String (k), 1),
                                                    "Voice " + juce::String (k + 1) + " LFO frequency",
                                                    NormalisableRange<float> (0.0f, 10.0f, 0.0f, tenthAtCentreSkew),
                                                    (float) (k + 1) * 0.5f, makeAttributes ("Hz", textThreeDecimals));
        addParameter (lfoFreq[k]);
    }

    outputGain = makeGainParameter (PID (Ids::outputGain, 1), "Output Gain", 0.003981071f, plus24DecibelGain, 1.0f, makeGainAttributes()).release();
    addParameter (outputGain);
    outputGain->addListener (this);

    gain.setCurrentAndTargetValue (outputGain->get());
}

Chorus::~Chorus() = default;

void Chorus::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::prepareToPlay (newSampleRate, maximumBlockSize);
    sampleRate = newSampleRate;

    const float longestMilliseconds = delay->getNormalisableRange().end + depth->getNormalisableRange().end;
    delayLine.prepare (2, (int) std::ceil ((double) (longestMilliseconds / 1000.0f) * sampleRate) + 8);

    gain.reset ((int) std::floor (0.01 * sampleRate));
    reset();
}

void Chorus::reset()
{
    const juce::ScopedLock sl (mutex);
    delayLine.reset();
    for (auto& phase : phases)
        phase = 0.0;
    gain.setCurrentAndTargetValue (outputGain->get());
}

void Chorus::parameterValueChanged (int parameterIndex, float newValue)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::parameterValueChanged (parameterIndex, newValue);
    if (parameterIndex == outputGain->getParameterIndex())
        gain.setTargetValue (outputGain->get());
}

namespace
{
// One voice's left and right delays in samples for a run of LFO phases; the
// right voice is offset by the stereo phase through angle addition, so one sine
// and cosine serve both.
KELO_VECTOR_CLONES void voiceDelays (const double* phase, float* delayLeft, float* delayRight, int n,
                                     double sinS, double cosS, double W, double D, double fs) noexcept
{
    auto tapDelay = [&] (double lfo)
    { return (float) (((lfo * 0.5 + 0.5) * W + D) / 1000.0 * fs); };

    for (int i = 0; i < n; ++i)
    {
        double s, c;
        sinCos (phase[i], s, c);
        delayLeft[i] = tapDelay (s);
        delayRight[i] = tapDelay (s * cosS + c * sinS);
    }
}
} // namespace

void Chorus::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    if (!delayLine.isPrepared())
    {
        buffer.clear (0, 0, numSamples);
        buffer.clear (1, 0, numSamples);
        return;
    }

    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const double fs = sampleRate;
    const double D = delay->get();
    const double W = depth->get();
    const double S = stereoPhase->get() * juce::MathConstants<double>::pi / 180.0;
    double increments[numVoices];
    for (int k = 0; k < numVoices; ++k)
        increments[k] = twoPi * lfoFreq[k]->get() / fs;

    double sinS, cosS;
    sinCos (S, sinS, cosS);

    constexpr int chunk = FractionalDelayLine::maximumBlock;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        const float* const in[] = {left + start, right + start};
        const auto first = delayLine.write (in, n);

        // Per sample, left and right each sum their three taps in voice order.
        float sumLeft[chunk], sumRight[chunk];
        std::fill (sumLeft, sumLeft + n, 0.0f);
        std::fill (sumRight, sumRight + n, 0.0f);

        // The three phase recursions side by side, so they overlap.
        double phase[numVoices][chunk];
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < numVoices; ++k)
            {
                phase[k][i] = phases[k];
                phases[k] = advancePhase (phases[k], increments[k]);
            }

        for (int k = 0; k < numVoices; ++k)
        {
            float delayLeft[chunk], delayRight[chunk];
            voiceDelays (phase[k], delayLeft, delayRight, n, sinS, cosS, W, D, fs);
            delayLine.addReads (0, first, delayLeft, sumLeft, n);
            delayLine.addReads (1, first, delayRight, sumRight, n);
        }

        std::copy (sumLeft, sumLeft + n, left + start);
        std::copy (sumRight, sumRight + n, right + start);
    }

    if (gain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = gain.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
    }
    else
    {
        applyGain (buffer, 0, 0, numSamples, gain.getTargetValue());
        applyGain (buffer, 1, 0, numSamples, gain.getTargetValue());
    }
}
} // namespace zufx
