#include "dsp/PitchShifter.h"

#include "dsp/ParameterBuilders.h"

namespace zufx
{
PitchShifter::PitchShifter()
    : ProcessorWithBypass (1, 1)
{
    using juce::NormalisableRange;
    using PID = juce::ParameterID;

    delay = new juce::AudioParameterFloat (PID (Ids::delay, 1), "Delay", NormalisableRange<float> (1.0f, 100.0f, 0.0f, 1.0f), 10.0f, makeAttributes ("ms", textOneDecimal));
    addParameter (delay);
    shiftCoarse = new juce::AudioParameterInt (PID (Ids::shiftCoarse, 1), "Shift Coarse", -12, 12, 0,
                                               juce::AudioParameterIntAttributes().withLabel ("semitones"));
    addParameter (shiftCoarse);
    shiftFine = new juce::AudioParameterFloat (PID (Ids::shiftFine, 1), "Shift Fine", NormalisableRange<float> (-0.5f, 0.5f, 0.0f, 1.0f), 0.0f, makeAttributes ("semitones", textThreeDecimals));
    addParameter (shiftFine);
    grainSize = new juce::AudioParameterFloat (PID (Ids::grainSize, 1), "Grain Size", NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 0.75f, makeAttributes ("", textThreeDecimals));
    addParameter (grainSize);
    crossFade = new juce::AudioParameterFloat (PID (Ids::crossFade, 1), "Grain Crossfade", NormalisableRange<float> (0.1f, 100.0f, 0.0f, 1.0f), 35.0f, makeAttributes ("ms", textThreeDecimals));
    addParameter (crossFade);
}

PitchShifter::~PitchShifter() = default;

void PitchShifter::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::prepareToPlay (newSampleRate, maximumBlockSize);
    sampleRate = newSampleRate;

    // The farthest a read goes: the window's far edge at the longest delay and
    // grain, then an outgoing read drifting on through the longest cross-fade
    // at the fastest downward shift. Past it the line would hold only samples
    // nothing reads; a few more cover the interpolation and rounding.
    const auto slowest = std::pow (2.0, (shiftCoarse->getRange().getStart() + shiftFine->getNormalisableRange().start) / 12.0);
    const auto farthestMs = delay->getNormalisableRange().end * (1.0 + grainSize->getNormalisableRange().end) + crossFade->getNormalisableRange().end * std::max (0.0, 1.0 - slowest);
    delayLine.prepare (2, (int) std::ceil (farthestMs / 1000.0 * sampleRate) + 16);
    reset();
}

bool PitchShifter::prepareReset()
{
    // The line is a quarter of a second and more: cleared a piece a block while unheard.
    const juce::ScopedLock sl (mutex);
    return delayLine.clearSome (1 << 12);
}

void PitchShifter::reset()
{
    const juce::ScopedLock sl (mutex);
    delayLine.reset();
    // A negative delay makes the delay line read at the delay it already has,
    // and lies outside every window, so the first sample starts a grain. Park
    // that delay in the cleared part of the line: a fresh line sits at delay 0
    // and would pass the first input samples through dry.
    lastDelay = (float) delayLine.getMaximumDelayInSamples();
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
    if (!delayLine.isPrepared())
    {
        buffer.clear (0, 0, numSamples);
        buffer.clear (1, 0, numSamples);
        return;
    }

    constexpr int chunk = FractionalDelayLine::maximumBlock;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        float* const channels[2] = {left + start, right + start};
        const auto first = delayLine.write (channels, n);

        // First the grains: per sample the crossfade gain and the delays each
        // channel's two reads take, the line's last delay standing in for a
        // negative one (the outgoing read of a grain that left the window below
        // 0, or the first read after reset). Then the reads.
        float fade[chunk];
        float outgoing[2][chunk], reading[2][chunk];
        bool anyFade = false;
        for (int i = 0; i < n; ++i)
        {
            anyFade = anyFade || crossFading;
            fade[i] = crossFading ? (float) crossFadeCounter / (float) crossFadeLength : -1.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                if (crossFading && outgoingDelay >= 0.0f)
                    lastDelay = outgoingDelay;
                outgoing[ch][i] = lastDelay;
                if (readDelay >= 0.0f)
                    lastDelay = readDelay;
                reading[ch][i] = lastDelay;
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

        for (int ch = 0; ch < 2; ++ch)
        {
            // No fade in the chunk: each output is 0 + one read with h = 1, which
            // the line's vector reads give to the bit, four samples at a time.
            if (!anyFade)
            {
                std::fill (channels[ch], channels[ch] + n, 0.0f);
                delayLine.addReads (ch, first, reading[ch], channels[ch], n);
                continue;
            }

            FractionalDelayLine::Taps outgoingTaps, readTaps;
            delayLine.tapsFor (outgoing[ch], outgoingTaps, n);
            delayLine.tapsFor (reading[ch], readTaps, n);

            for (int i = 0; i < n; ++i)
            {
                const auto position = first + (unsigned) i;
                // A sample outside a crossfade has h = 1 and no outgoing read.
                const bool fading = fade[i] >= 0.0f;
                const float h = fading ? fade[i] : 1.0f;
                float out = 0.0f;
                if (fading)
                    out = delayLine.read (ch, position, outgoingTaps[i]) * (1.0f - h);
                out += delayLine.read (ch, position, readTaps[i]) * h;
                channels[ch][i] = out;
            }
        }
    }
}
} // namespace zufx
