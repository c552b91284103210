#include "dsp/Phaser.h"

#include "dsp/Logarithms.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/Trigonometry.h"
#include "dsp/VectorOps.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zufx
{
namespace
{
struct Sweep
{
    double offset, sampleRate;
    float lnMin, lnMax, highestCutoff;
};

// Per channel, for a run of LFO phases: the cutoff swept exponentially between
// the limits and the all-pass coefficient G = g / (1 + g), g = tan (pi cutoff / fs).
// e^x goes through the block-friendly base-2 form, which rounds to the float
// the C library gives short of a last bit now and then, and the loops
// vectorise; each value comes from the same operations in either clone.
KELO_VECTOR_CLONES void sweepCoefficients (const Sweep& sweep, const double* phases, float* gLeft, float* gRight, int n) noexcept
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double log2OfE = 1.4426950408889634;
    const float lnMin = sweep.lnMin, lnMax = sweep.lnMax, highestCutoff = sweep.highestCutoff;
    for (int i = 0; i < n; ++i)
    {
        gLeft[i] = (float) sine (phases[i]);
        gRight[i] = (float) sine (phases[i] + sweep.offset);
    }
    for (int i = 0; i < n; ++i)
    {
        const float l = (gLeft[i] + 1.0f) * (lnMax - lnMin) * 0.5f + lnMin;
        const float r = (gRight[i] + 1.0f) * (lnMax - lnMin) * 0.5f + lnMin;
        gLeft[i] = std::min (highestCutoff, (float) exp2Of ((double) l * log2OfE));
        gRight[i] = std::min (highestCutoff, (float) exp2Of ((double) r * log2OfE));
    }
    for (int i = 0; i < n; ++i)
    {
        const auto l = (float) tangent (pi * gLeft[i] / sweep.sampleRate);
        const auto r = (float) tangent (pi * gRight[i] / sweep.sampleRate);
        gLeft[i] = l / (1.0f + l);
        gRight[i] = r / (1.0f + r);
    }
}
} // namespace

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
    for (auto& stage : twiceStates)
        std::fill (std::begin (stage), std::end (stage), 0.0f);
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

    const Sweep sweep{offset, sampleRate, lnMin, lnMax, highestCutoff};
    constexpr int chunk = 256;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);

        // The chunk's coefficients first, then the stages.
        double phases[chunk];
        for (int i = 0; i < n; ++i)
        {
            phases[i] = phase;
            phase = advancePhase (phase, increment);
        }

        float gLeft[chunk], gRight[chunk];
        sweepCoefficients (sweep, phases, gLeft, gRight, n);

        runStages (left + start, right + start, gLeft, gRight, n, count, k);
    }
}

// The feedback makes the chain serial from sample to sample, so the phaser's
// speed is set by the path from stage to stage. The textbook stage puts four
// operations on it (v = G (x - s), y = v + s, out = 2y - x); written out it is
// out = a x + c 2s with a = 2G - 1 and c = 1 - G, and two stages in a row give
// a^2 x + (a c 2s1 + c 2s2), four a^4 x + (a^3 c 2s1 + a^2 c 2s2 + a c 2s3 + c 2s4):
// one multiplication and one addition on that path for four stages, the
// states' terms and the inner stages' inputs beside it. The rounding differs
// from the textbook form's by a few units in the last place.
// The next doubled state is 4G x + (1 - 2G) 2s (x the stage's input), snapped
// to zero at a state of 1e-8 (and from NaN) without a branch: a branch on the
// state mispredicts on every noisy signal.
// The AVX2 copy runs the same operations in three-operand form, without the
// register copies that make up a fifth of the baseline loop.
KELO_VECTOR_CLONES void Phaser::runStages (float* left, float* right, const float* gLeft, const float* gRight, int numSamples, int count, float k) noexcept
{
    float leftWet = leftMemory, rightWet = rightMemory;

#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f), four = _mm_set1_ps (4.0f);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 snap = _mm_set1_ps (2.0e-8f);
    auto update = [&] (float* state, __m128 e, __m128 a, __m128 x, __m128 z) noexcept
    {
        const __m128 next = _mm_sub_ps (_mm_mul_ps (e, x), _mm_mul_ps (a, z));
        _mm_store_ps (state, _mm_and_ps (next, _mm_cmpgt_ps (_mm_and_ps (next, magnitude), snap)));
    };
    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 g = _mm_setr_ps (gLeft[i], gRight[i], 0.0f, 0.0f);
        const __m128 a = _mm_sub_ps (_mm_mul_ps (two, g), one);
        const __m128 c = _mm_sub_ps (one, g);
        const __m128 e = _mm_mul_ps (four, g);
        const __m128 aa = _mm_mul_ps (a, a), ac = _mm_mul_ps (a, c);
        const __m128 aaaa = _mm_mul_ps (aa, aa), aaac = _mm_mul_ps (aa, ac), aac = _mm_mul_ps (a, ac);
        __m128 w = _mm_setr_ps (left[i] + k * leftWet, right[i] + k * rightWet, 0.0f, 0.0f);
        int s = 0;
        for (; s + 3 < count; s += 4)
        {
            const __m128 z1 = _mm_load_ps (twiceStates[s]), z2 = _mm_load_ps (twiceStates[s + 1]);
            const __m128 z3 = _mm_load_ps (twiceStates[s + 2]), z4 = _mm_load_ps (twiceStates[s + 3]);
            const __m128 second = _mm_add_ps (_mm_mul_ps (a, w), _mm_mul_ps (c, z1));
            const __m128 third = _mm_add_ps (_mm_mul_ps (aa, w), _mm_add_ps (_mm_mul_ps (ac, z1), _mm_mul_ps (c, z2)));
            const __m128 fourth = _mm_add_ps (_mm_mul_ps (a, third), _mm_mul_ps (c, z3));
            update (twiceStates[s], e, a, w, z1);
            update (twiceStates[s + 1], e, a, second, z2);
            update (twiceStates[s + 2], e, a, third, z3);
            update (twiceStates[s + 3], e, a, fourth, z4);
            const __m128 states = _mm_add_ps (_mm_add_ps (_mm_mul_ps (aaac, z1), _mm_mul_ps (aac, z2)),
                                              _mm_add_ps (_mm_mul_ps (ac, z3), _mm_mul_ps (c, z4)));
            w = _mm_add_ps (_mm_mul_ps (aaaa, w), states);
        }
        for (; s + 1 < count; s += 2)
        {
            const __m128 z1 = _mm_load_ps (twiceStates[s]), z2 = _mm_load_ps (twiceStates[s + 1]);
            const __m128 between = _mm_add_ps (_mm_mul_ps (a, w), _mm_mul_ps (c, z1));
            update (twiceStates[s], e, a, w, z1);
            update (twiceStates[s + 1], e, a, between, z2);
            w = _mm_add_ps (_mm_mul_ps (aa, w), _mm_add_ps (_mm_mul_ps (ac, z1), _mm_mul_ps (c, z2)));
        }
        if (s < count)
        {
            const __m128 z = _mm_load_ps (twiceStates[s]);
            update (twiceStates[s], e, a, w, z);
            w = _mm_add_ps (_mm_mul_ps (a, w), _mm_mul_ps (c, z));
        }
        alignas (16) float out[4];
        _mm_store_ps (out, w);
        left[i] = leftWet = out[0];
        right[i] = rightWet = out[1];
    }
#else
    float* io[2] = {left, right};
    const float* gs[2] = {gLeft, gRight};
    float* memory[2] = {&leftWet, &rightWet};
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float g = gs[ch][i];
            const float a = 2.0f * g - 1.0f, c = 1.0f - g, e = 4.0f * g, aa = a * a, ac = a * c;
            const float aaaa = aa * aa, aaac = aa * ac, aac = a * ac;
            auto update = [&] (int stage, float x, float z) noexcept
            {
                const float next = e * x - a * z;
                twiceStates[stage][ch] = std::abs (next) > 2.0e-8f ? next : 0.0f;
            };
            float w = io[ch][i] + k * *memory[ch];
            int s = 0;
            for (; s + 3 < count; s += 4)
            {
                const float z1 = twiceStates[s][ch], z2 = twiceStates[s + 1][ch];
                const float z3 = twiceStates[s + 2][ch], z4 = twiceStates[s + 3][ch];
                const float second = a * w + c * z1;
                const float third = aa * w + (ac * z1 + c * z2);
                const float fourth = a * third + c * z3;
                update (s, w, z1);
                update (s + 1, second, z2);
                update (s + 2, third, z3);
                update (s + 3, fourth, z4);
                w = aaaa * w + ((aaac * z1 + aac * z2) + (ac * z3 + c * z4));
            }
            for (; s + 1 < count; s += 2)
            {
                const float z1 = twiceStates[s][ch], z2 = twiceStates[s + 1][ch];
                const float between = a * w + c * z1;
                update (s, w, z1);
                update (s + 1, between, z2);
                w = aa * w + (ac * z1 + c * z2);
            }
            if (s < count)
            {
                const float z = twiceStates[s][ch];
                update (s, w, z);
                w = a * w + c * z;
            }
            io[ch][i] = *memory[ch] = w;
        }
#endif

    leftMemory = leftWet;
    rightMemory = rightWet;
}
} // namespace zufx
