#include "dsp/Phaser.h"

#include "dsp/ParameterBuilders.h"
#include "dsp/Trigonometry.h"

namespace zufx
{
Phaser::Phaser()
    : ProcessorWithBypass (1, 1)
{
    using juce::NormalisableRange;
    using PID = juce::ParameterID;

    lfoFreq = new juce::AudioParameterFloat (PID (Ids::lfoFreq, 1), "LFO Frequency", NormalisableRange<float> (0.0f, 10.0f, 0.0f, tenthAtCentreSkew), 0.5f, makeAttributes ("Hz", textThreeDecimals));
    addParameter (lfoFreq);
    minCutoff = makeFrequencyParameter (PID (Ids::minCutoff, 1), "Minimum APF cutoff", 400.0f).release();
    addParameter (minCutoff);
    maxCutoff = makeFrequencyParameter (PID (Ids::maxCutoff, 1), "Maximum APF cutoff", 400.0f).release();
    addParameter (maxCutoff);
    stereoPhase = new juce::AudioParameterFloat (PID (Ids::stereoPhase, 1), "Stereo Phase", NormalisableRange<float> (-180.0f, 180.0f, 0.0f, 1.0f), 45.0f, makeAttributes ("degrees", textThreeDecimals));
    addParameter (stereoPhase);
    numStages = new juce::AudioParameterInt (PID (Ids::numStages, 1), "Number of Stages", 0, maxStages, 16);
    addParameter (numStages);
    feedback = new juce::AudioParameterFloat (PID (Ids::feedback, 1), "Feedback (negative = phase inverted)", NormalisableRange<float> (-0.95f, 0.95f, 0.0f, 1.0f), 0.0f, makeAttributes ("", textThreeDecimals));
    addParameter (feedback);
}

Phaser::~Phaser() = default;

void Phaser::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::prepareToPlay (newSampleRate, maximumBlockSize);
    sampleRate = newSampleRate;

    reset();
}

void Phaser::reset()
{
    const juce::ScopedLock sl (mutex);
    for (int i = 0; i < maxStages; ++i)
        leftStages[i].twiceState = rightStages[i].twiceState = 0.0f;
    phase = 0.0;
    leftMemory = rightMemory = 0.0f;
}

void Phaser::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const double increment = lfoFreq->get() * twoPi / sampleRate;
    const float lnMin = std::log (minCutoff->get());
    const float lnMax = std::log (maxCutoff->get());
    const int count = juce::jlimit (0, maxStages, numStages->get());
    const double offset = stereoPhase->get() * juce::MathConstants<double>::pi / 180.0;
    const float k = feedback->get();

    // Below a 40 kHz sample rate the 20 kHz limit would pass Nyquist, where the
    // all-pass turns unstable; keep the sweep just under it.
    const float highestCutoff = (float) (sampleRate * 0.49);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    if (count < 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = leftMemory = left[i] + k * leftMemory;
            right[i] = rightMemory = right[i] + k * rightMemory;
        }
        for (int i = 0; i < numSamples; ++i)
            phase = advancePhase (phase, increment);
        return;
    }

    constexpr double pi = juce::MathConstants<double>::pi;

    constexpr int chunk = 256;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);

        // The chunk's coefficients first: the LFO, the exponential sweep and the
        // all-pass coefficient G = g / (1 + g), g = tan (pi cutoff / fs), per
        // channel (doubled, as the stages take it).
        double phases[chunk];
        for (int i = 0; i < n; ++i)
        {
            phases[i] = phase;
            phase = advancePhase (phase, increment);
        }

        float gLeft[chunk], gRight[chunk];
        for (int i = 0; i < n; ++i)
        {
            gLeft[i] = (float) sine (phases[i]);
            gRight[i] = (float) sine (phases[i] + offset);
        }
        for (int i = 0; i < n; ++i)
        {
            gLeft[i] = std::min (highestCutoff, std::exp ((gLeft[i] + 1.0f) * (lnMax - lnMin) * 0.5f + lnMin));
            gRight[i] = std::min (highestCutoff, std::exp ((gRight[i] + 1.0f) * (lnMax - lnMin) * 0.5f + lnMin));
        }
        for (int i = 0; i < n; ++i)
        {
            const auto l = (float) tangent (pi * gLeft[i] / sampleRate);
            const auto r = (float) tangent (pi * gRight[i] / sampleRate);
            gLeft[i] = 2.0f * (l / (1.0f + l));
            gRight[i] = 2.0f * (r / (1.0f + r));
        }

        // The two chains are independent: running them side by side lets the
        // processor overlap their serial stage-to-stage dependencies.
        auto* l = left + start;
        auto* r = right + start;
        for (int i = 0; i < n; ++i)
        {
            float wl = l[i] + k * leftMemory;
            float wr = r[i] + k * rightMemory;
            for (int s = 0; s < count; ++s)
            {
                wl = leftStages[s].process (wl, gLeft[i]);
                wr = rightStages[s].process (wr, gRight[i]);
            }
            l[i] = leftMemory = wl;
            r[i] = rightMemory = wr;
        }
    }
}
} // namespace zufx
