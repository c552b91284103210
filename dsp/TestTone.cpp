/*
 * Overwrites up to two channels with a sine or white noise, or leaves the buffer alone when the
 * tone is off. The sine runs on a phase in radians that carries over from block to block and
 * restarts at zero on prepare and reset.
 */
#include "dsp/TestTone.h"

#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"

namespace zufx
{
TestTone::TestTone()
    : Processor (1, 1)
{
    // The names stand in the order of the Tone enum, as the chosen index is compared with its
    // values.
    toneParameter = new juce::AudioParameterChoice (juce::ParameterID (toneId, 1),
                                                    "Tone",
                                                    juce::StringArray{"Off", "Sine", "White Noise"},
                                                    off);
    addParameter (toneParameter);

    auto gain = makeGainParameter (juce::ParameterID (gainId, 1), "Gain", 0.0f, plus24DecibelGain, minus12DecibelGain, makeGainAttributes());
    gainParameter = gain.get();
    addParameter (gain.release());

    frequencyParameter = new juce::AudioParameterFloat (juce::ParameterID (frequencyId, 1),
                                                        "Frequency",
                                                        makeLogRange (20.0f, 20000.0f),
                                                        440.0f);
    addParameter (frequencyParameter);
}

void TestTone::prepareToPlay (double sampleRate, int)
{
    const juce::ScopedLock sl (mutex);
    // A rate of zero or less keeps the previous one, because processBlock divides by it.
    if (sampleRate > 0.0)
        currentSampleRate = sampleRate;
    reset();
}

void TestTone::reset()
{
    const juce::ScopedLock sl (mutex);
    phase = 0.0f;
}

void TestTone::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Returns before the lock, so the signal passes untouched and the phase stands still.
    if (toneParameter->getIndex() == off)
        return;

    const juce::ScopedLock sl (mutex);
    buffer.setNotClear();

    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    const float gain = gainParameter->get();
    // Radians per sample: 440 Hz at 44100 Hz gives about 0.0627.
    const float increment = (float) (twoPi * frequencyParameter->get() / currentSampleRate);
    const int numChannels = std::min (2, buffer.getNumChannels());

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float value = toneParameter->getIndex() == whiteNoise ? 2.0f * random.nextFloat() - 1.0f
                                                                    : std::sin (phase);
        // Both channels get the same value, so the noise is mono too.
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value * gain);

        // Wrapping keeps the phase small, where a float still resolves fine steps.
        phase = std::fmod (phase + increment, twoPi);
    }
}
} // namespace zufx
