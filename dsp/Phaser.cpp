#include "dsp/Phaser.h"

#include "dsp/ParameterBuilders.h"

namespace zufx
{
Phaser::Phaser()
    : ProcessorWithBypass (1, 1)
{
    using juce::NormalisableRange;
    using PID = juce::ParameterID;

    auto threeDecimals = [] (const char* label)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (textThreeDecimals);
    };

    lfoFreq = new juce::AudioParameterFloat (PID (Ids::lfoFreq, 1), "LFO Frequency", NormalisableRange<float> (0.0f, 10.0f, 0.0f, 0.30102998f), 0.5f, threeDecimals ("Hz"));
    addParameter (lfoFreq);
    minCutoff = makeFrequencyParameter (PID (Ids::minCutoff, 1), "Minimum APF cutoff", 400.0f).release();
    addParameter (minCutoff);
    maxCutoff = makeFrequencyParameter (PID (Ids::maxCutoff, 1), "Maximum APF cutoff", 400.0f).release();
    addParameter (maxCutoff);
    stereoPhase = new juce::AudioParameterFloat (PID (Ids::stereoPhase, 1), "Stereo Phase", NormalisableRange<float> (-180.0f, 180.0f, 0.0f, 1.0f), 45.0f, threeDecimals ("degrees"));
    addParameter (stereoPhase);
    numStages = new juce::AudioParameterInt (PID (Ids::numStages, 1), "Number of Stages", 0, maxStages, 16);
    addParameter (numStages);
    feedback = new juce::AudioParameterFloat (PID (Ids::feedback, 1), "Feedback (negative = phase inverted)", NormalisableRange<float> (-0.95f, 0.95f, 0.0f, 1.0f), 0.0f, threeDecimals (""));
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
        leftStages[i].state = rightStages[i].state = 0.0f;
    phase = 0.0;
    leftMemory = rightMemory = 0.0f;
}

float Phaser::coefficientFor (float cutoff) const noexcept
{
    const auto g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    return g / (1.0f + g);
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
            phase = std::fmod (phase + increment, twoPi);
        }
        return;
    }

    auto cutoffAt = [&] (double lfoPhase)
    {
        const auto s = (float) std::sin (lfoPhase);
        return std::min (highestCutoff, std::exp ((s + 1.0f) * (lnMax - lnMin) * 0.5f + lnMin));
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float gLeft = coefficientFor (cutoffAt (phase));
        const float gRight = coefficientFor (cutoffAt (phase + offset));

        // The two chains are independent: running them side by side lets the
        // processor overlap their serial stage-to-stage dependencies.
        float l = left[i] + k * leftMemory;
        float r = right[i] + k * rightMemory;
        for (int n = 0; n < count; ++n)
        {
            l = leftStages[n].process (l, gLeft);
            r = rightStages[n].process (r, gRight);
        }
        left[i] = leftMemory = l;
        right[i] = rightMemory = r;

        phase = std::fmod (phase + increment, twoPi);
    }
}
} // namespace zufx
