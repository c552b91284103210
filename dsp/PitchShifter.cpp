#include "dsp/PitchShifter.h"

#include "dsp/ParameterBuilders.h"

namespace zufx
{
PitchShifter::PitchShifter()
    : ProcessorWithBypass (1, 1)
{
    using juce::NormalisableRange;
    using PID = juce::ParameterID;

    auto attributes = [] (const char* label, ValueToTextFunction toText)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (toText);
    };

    delay = new juce::AudioParameterFloat (PID (Ids::delay, 1), "Delay", NormalisableRange<float> (1.0f, 100.0f, 0.0f, 1.0f), 10.0f, attributes ("ms", textOneDecimal));
    addParameter (delay);
    shiftCoarse = new juce::AudioParameterInt (PID (Ids::shiftCoarse, 1), "Shift Coarse", -12, 12, 0,
                                               juce::AudioParameterIntAttributes().withLabel ("semitones"));
    addParameter (shiftCoarse);
    shiftFine = new juce::AudioParameterFloat (PID (Ids::shiftFine, 1), "Shift Fine", NormalisableRange<float> (-0.5f, 0.5f, 0.0f, 1.0f), 0.0f, attributes ("semitones", textThreeDecimals));
    addParameter (shiftFine);
    grainSize = new juce::AudioParameterFloat (PID (Ids::grainSize, 1), "Grain Size", NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 0.75f, attributes ("", textThreeDecimals));
    addParameter (grainSize);
    crossFade = new juce::AudioParameterFloat (PID (Ids::crossFade, 1), "Grain Crossfade", NormalisableRange<float> (0.1f, 100.0f, 0.0f, 1.0f), 35.0f, attributes ("ms", textThreeDecimals));
    addParameter (crossFade);
}

PitchShifter::~PitchShifter() = default;

void PitchShifter::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::prepareToPlay (newSampleRate, maximumBlockSize);
    sampleRate = newSampleRate;

    const int blockSize = std::max (1, maximumBlockSize);
    delayLine.prepare ({sampleRate, (juce::uint32) blockSize, 2});
    delayLine.setMaximumDelayInSamples ((int) std::ceil (sampleRate) + blockSize);
    reset();
}

void PitchShifter::reset()
{
    const juce::ScopedLock sl (mutex);
    delayLine.reset();
    // A negative delay makes the delay line read at the delay it already has,
    // and lies outside every window, so the first sample starts a grain. Park
    // that delay in the cleared part of the line: a fresh line sits at delay 0
    // and would pass the first input samples through dry.
    delayLine.setDelay ((float) delayLine.getMaximumDelayInSamples());
    readDelay = -1.0f;
    crossFading = false;
}

void PitchShifter::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const auto fs = (float) sampleRate;
    const float ratio = std::pow (2.0f, ((float) shiftCoarse->get() + shiftFine->get()) / 12.0f);
    const float centre = fs * delay->get() / 1000.0f;
    const float halfWidth = grainSize->get() * centre;
    const float windowStart = centre - halfWidth;
    const float windowEnd = centre + halfWidth;
    // At very low sample rates the shortest fade rounds to 0 samples; fade over one.
    crossFadeLength = std::max (1, juce::roundToInt (fs * crossFade->get() / 1000.0f));
    const float step = 1.0f - ratio;
    const float restart = step < 0.0f ? windowEnd : (step > 0.0f ? windowStart : centre);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    float* channels[2] = {left, right};

    for (int i = 0; i < numSamples; ++i)
    {
        const float h = crossFading ? (float) crossFadeCounter / (float) crossFadeLength : 1.0f;

        for (int ch = 0; ch < 2; ++ch)
        {
            delayLine.pushSample (ch, channels[ch][i]);
            float out = 0.0f;
            if (crossFading)
                out = delayLine.popSample (ch, outgoingDelay, false) * (1.0f - h);
            out += delayLine.popSample (ch, readDelay, true) * h;
            channels[ch][i] = out;
        }

        if (crossFading)
        {
            outgoingDelay += step;
            if (++crossFadeCounter >= crossFadeLength)
                crossFading = false;
        }

        readDelay += step;

        if (readDelay < windowStart || readDelay > windowEnd)
        {
            crossFading = true;
            crossFadeCounter = 0;
            outgoingDelay = readDelay;
            readDelay = restart;
        }
    }
}
} // namespace zufx
