/*
 * Turns a stereo input into a chorus by writing it to a delay line and replacing it with the sum
 * of three moving taps per channel. Parameters are read at the start of each processing call and
 * turned into LFO increments. Samples then go through in chunks: write the input, advance the
 * phases, turn phases into delays, add up the taps, overwrite the buffer. The LFO phases and the
 * output gain ramp carry over between calls until a reset. The delay line must be prepared first,
 * since an unprepared one gives silence.
 */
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

    // addParameter takes ownership, so the members are plain pointers that must not be deleted
    // here. The upper ends of this range and the depth range also set the delay line's length in
    // prepareToPlay.
    delay = new juce::AudioParameterFloat (PID (Ids::delay, 1), "Delay", NormalisableRange<float> (0.0f, 100.0f, 0.0f, tenthAtCentreSkew), 30.0f, makeAttributes ("ms", textTwoDecimals));
    addParameter (delay);
    depth = new juce::AudioParameterFloat (PID (Ids::depth, 1), "Depth", NormalisableRange<float> (0.0f, 20.0f, 0.0f, tenthAtCentreSkew), 1.0f, makeAttributes ("ms", textTwoDecimals));
    addParameter (depth);
    stereoPhase = new juce::AudioParameterFloat (PID (Ids::stereoPhase, 1), "Stereo Phase", NormalisableRange<float> (-180.0f, 180.0f, 0.0f, 1.0f), 45.0f, makeAttributes ("degrees", textTwoDecimals));
    addParameter (stereoPhase);

    // IDs count voices from 0 and display names from 1; the default rates are 0.5, 1.0 and 1.5 Hz,
    // so the voices drift apart.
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
    // reset() below takes the same lock again, which works because juce::CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (mutex);
    ProcessorWithBypass::prepareToPlay (newSampleRate, maximumBlockSize);
    sampleRate = newSampleRate;

    // Sized from the range ends, not the current values, so no later parameter move can ask for a
    // longer delay: 100 + 20 ms at 48 kHz is 5760 samples, plus 8 spare.
    const float longestMilliseconds = delay->getNormalisableRange().end + depth->getNormalisableRange().end;
    delayLine.prepare (2, (int) std::ceil ((double) (longestMilliseconds / 1000.0f) * sampleRate) + 8);

    // A gain change ramps over 10 ms, 480 samples at 48 kHz.
    gain.reset ((int) std::floor (0.01 * sampleRate));
    reset();
}

bool Chorus::prepareReset()
{
    // A tenth of a second of line and more: cleared a piece a block while unheard.
    const juce::ScopedLock sl (mutex);
    return delayLine.clearSome (1 << 12);
}

void Chorus::reset()
{
    const juce::ScopedLock sl (mutex);
    delayLine.reset();
    for (auto& phase : phases)
        phase = 0.0;
    // Jumps to the parameter's value, so playback after a reset doesn't begin with a leftover
    // ramp.
    gain.setCurrentAndTargetValue (outputGain->get());
}

void Chorus::parameterValueChanged (int parameterIndex, float newValue)
{
    const juce::ScopedLock sl (mutex);
    // Only the output gain needs action here; processActive reads the other chorus parameters
    // itself.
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
    // Maps the sine's -1..1 to D..D + W milliseconds, so depth only ever lengthens the delay. With
    // D = 30, W = 1 and a sine of 0 this is 30.5 ms, or 1464 samples at 48 kHz.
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

// phase[k][i] = the voice's phase before its i-th step; each step is
// advancePhase. While a phase and its increment lie in [0, 2 pi) the sum lies
// in [0, 4 pi), where that step is the sum less a turn from 2 pi up: written
// as a select, the recursions go on without branches or trips to memory.
void advancePhases (double (&phases)[Chorus::numVoices], const double (&increments)[Chorus::numVoices],
                    double (&phase)[Chorus::numVoices][FractionalDelayLine::maximumBlock], int n) noexcept
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    bool inTurn = true;
    for (int k = 0; k < Chorus::numVoices; ++k)
        inTurn = inTurn && phases[k] >= 0.0 && phases[k] < twoPi && increments[k] >= 0.0 && increments[k] < twoPi;

    // A NaN fails the comparisons too, so it also takes this general path.
    if (!inTurn)
    {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < Chorus::numVoices; ++k)
            {
                phase[k][i] = phases[k];
                phases[k] = advancePhase (phases[k], increments[k]);
            }
        return;
    }

    // The fast path below is unrolled by hand, so a different voice count must stop the build
    // here.
    static_assert (Chorus::numVoices == 3);
    double p0 = phases[0], p1 = phases[1], p2 = phases[2];
    const double i0 = increments[0], i1 = increments[1], i2 = increments[2];
    auto step = [] (double p, double increment) noexcept
    {
        // For example 6.2 + 0.1 = 6.3 wraps to about 0.0168. One subtraction is enough because the
        // sum stays below two turns.
        const double sum = p + increment;
        return sum - (sum >= twoPi ? twoPi : 0.0);
    };
    for (int i = 0; i < n; ++i)
    {
        phase[0][i] = p0;
        phase[1][i] = p1;
        phase[2][i] = p2;
        p0 = step (p0, i0);
        p1 = step (p1, i1);
        p2 = step (p2, i2);
    }
    // Written back so that the next chunk continues the sweep without a jump.
    phases[0] = p0;
    phases[1] = p1;
    phases[2] = p2;
}
} // namespace

void Chorus::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    // The output is wet only, so without a line it is silence, not the dry input.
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
    // Radians per sample: 0.5 Hz at 48 kHz gives about 0.0000655.
    for (int k = 0; k < numVoices; ++k)
        increments[k] = twoPi * lfoFreq[k]->get() / fs;

    double sinS, cosS;
    sinCos (S, sinS, cosS);

    constexpr int chunk = FractionalDelayLine::maximumBlock;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        const float* const in[] = {left + start, right + start};
        // The input has to enter the line before the copies below overwrite the same buffer.
        const auto first = delayLine.write (in, n);

        // Per sample, left and right each sum their three taps in voice order.
        float sumLeft[chunk], sumRight[chunk];
        // Each voice adds to these sums, so they must start at zero for every chunk.
        std::fill (sumLeft, sumLeft + n, 0.0f);
        std::fill (sumRight, sumRight + n, 0.0f);

        // The three phase recursions side by side, so they overlap.
        double phase[numVoices][chunk];
        advancePhases (phases, increments, phase, n);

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
            // Fetched once per sample and used for both channels; a call per channel would run the
            // ramp at double speed and shift the stereo balance.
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
