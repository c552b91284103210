/*
 * Synthesises a stereo response from filtered noise and a set of softened pulses, seeded by the
 * character's file name. The tail must come first: it gates and rescales the whole buffer to unit
 * RMS, which would also silence or rescale reflections already in it. The reflections are then
 * added at levels relative to that RMS, and the end fade and peak normalisation act on the sum.
 * The spectral and decay curves are evaluated per FFT bin while the tail is built.
 */
#include "ImpulseResponseSynth.h"

#include "Fft.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace irsynth
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double ln1000 = 6.907755278982137; // 60 dB of amplitude in nepers
constexpr int frameSize = 1024;
// At a quarter-frame hop the squares of the four overlapping Hann windows add up to a constant
// 1.5, so independent noise frames join without a ripple in level.
constexpr int hopSize = frameSize / 4;

// The argument is in milliseconds: 22 at 48000 Hz gives 1056 samples.
double secondsToSamples (double ms, int sampleRate)
{
    return ms * 0.001 * sampleRate;
}
} // namespace

// Only a reference is kept, so the character must outlive this object.
ImpulseResponseSynth::ImpulseResponseSynth (const ReverbCharacter& character)
    : c (character)
{
}

std::uint64_t ImpulseResponseSynth::seedFor (const char* fileName)
{
    // FNV-1a over the name, mixed with a fixed project constant.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (auto* p = fileName; *p != 0; ++p)
    {
        // The cast keeps bytes above 127 from being sign-extended, which would make the seed
        // depend on whether char is signed. Renaming a file changes its seed and so its noise.
        h ^= (unsigned char) *p;
        h *= 0x100000001b3ull;
    }
    return h ^ 0x4b454c4f49527631ull;
}

double ImpulseResponseSynth::decayTimeAt (double f) const
{
    // Each octave above dampingHz adds dampingPerOctave to the divisor: with 1500 Hz and 1.0, 6000
    // Hz is two octaves up and decays in a third of the time.
    const auto octavesAboveDamping = f > c.dampingHz ? std::log2 (f / c.dampingHz) : 0.0;
    // Goes from 0 at 250 Hz to 1 two octaves lower, at 62.5 Hz, and stays there; a bassRatio of
    // 1.15 gives a factor of 1.075 at 125 Hz.
    const auto bassAmount = f < 250.0 ? std::min (1.0, std::log2 (250.0 / std::max (f, 1.0)) / 2.0) : 0.0;
    const auto bass = 1.0 + (c.bassRatio - 1.0) * bassAmount;
    return c.decayTime * bass / (1.0 + c.dampingPerOctave * octavesAboveDamping);
}

double ImpulseResponseSynth::onsetMagnitudeAt (double f) const
{
    // Both cuts are down 3 dB at their corner and approach 12 dB per octave beyond it. The floor
    // of 1 Hz avoids a division by zero.
    const auto lowCut = 1.0 / std::sqrt (1.0 + std::pow (c.lowCutHz / std::max (f, 1.0), 4.0));
    const auto highCut = 1.0 / std::sqrt (1.0 + std::pow (f / c.highCutHz, 4.0));
    // Pink (equal energy per octave) as the base, which the character tilts above 1 kHz.
    const auto pink = 1.0 / std::sqrt (std::max (f, 1.0) / 1000.0);
    // The exponent is 0 at 1 kHz, so the curve has no step there; -3 dB per octave gives about 0.5
    // at 4 kHz.
    const auto tilt = f > 1000.0 ? std::pow (10.0, c.tiltDbPerOctave * std::log2 (f / 1000.0) / 20.0) : 1.0;

    double colour = 1.0;
    if (c.resonanceDepth > 0.0)
    {
        // Fixed broad peaks of a small hard-walled room; their spacing is what makes it boxy.
        static constexpr double peaks[] = {180.0, 310.0, 470.0, 720.0, 1150.0};
        for (auto p : peaks)
        {
            // Distance from the peak in units of 0.12 octave: the full depth is added at the
            // centre and half of it at 0.12 octave to either side.
            const auto x = std::log2 (std::max (f, 1.0) / p) / 0.12;
            colour += c.resonanceDepth / (1.0 + x * x);
        }
    }
    return pink * lowCut * highCut * tilt * colour;
}

ImpulseResponseSynth::Stereo ImpulseResponseSynth::render() const
{
    const auto seed = seedFor (c.fileName);
    Stereo out;
    out.left.assign ((size_t) c.frames, 0.0);
    out.right.assign ((size_t) c.frames, 0.0);

    renderTail (out, seed);
    // A seed of its own gives the reflections a separate random stream, so a change in how many
    // numbers the tail draws leaves them as they were.
    addReflections (out, seed + 1);

    // A short fade keeps the cut at the end of the file from clicking.
    const auto fade = std::min ((int) secondsToSamples (100.0, c.sampleRate), c.frames / 20);
    // Counts back from the last frame, where the gain is nearly 0. The fade is 100 ms or a
    // twentieth of the file, whichever is shorter: 39337 frames at 48000 Hz fade over 1966.
    for (int i = 0; i < fade; ++i)
    {
        const auto g = 0.5 - 0.5 * std::cos (pi * (i + 0.5) / fade);
        out.left[(size_t) (c.frames - 1 - i)] *= g;
        out.right[(size_t) (c.frames - 1 - i)] *= g;
    }

    // One peak over both channels gives one gain, which preserves the stereo balance; a silent
    // response is left at zero.
    double peak = 0.0;
    for (size_t i = 0; i < out.left.size(); ++i)
        peak = std::max ({peak, std::abs (out.left[i]), std::abs (out.right[i])});
    if (peak > 0.0)
    {
        const auto gain = std::pow (10.0, -1.0 / 20.0) / peak;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            out.left[i] *= gain;
            out.right[i] *= gain;
        }
    }
    return out;
}

void ImpulseResponseSynth::renderTail (Stereo& out, std::uint64_t seed) const
{
    // Short-time synthesis: every frame is Gaussian noise shaped by the tail's
    // spectral envelope at that frame's time, windowed and overlap-added, so
    // each frequency decays at its own rate.
    Random random (seed);
    const Fft fft (frameSize);
    const auto sr = (double) c.sampleRate;
    const auto bins = frameSize / 2;
    const auto preDelay = c.preDelayMs * 0.001;

    std::vector<double> onset ((size_t) bins + 1, 0.0), rate ((size_t) bins + 1, 0.0);
    // Bin 0 and the Nyquist bin stay at zero, so the frames carry no constant offset and each
    // remaining bin has a distinct mirror partner.
    for (int k = 1; k < bins; ++k)
    {
        const auto f = k * sr / frameSize;
        onset[(size_t) k] = onsetMagnitudeAt (f);
        // Amplitude falls as exp(-rate * t), reaching 1/1000, or -60 dB, after the decay time.
        rate[(size_t) k] = ln1000 / decayTimeAt (f);
    }

    std::vector<double> window ((size_t) frameSize);
    for (int n = 0; n < frameSize; ++n)
        window[(size_t) n] = 0.5 - 0.5 * std::cos (2.0 * pi * n / frameSize);

    const auto mix = c.channelCorrelation;
    // Keeps the right channel's power equal to the left's: a correlation of 0.15 leaves about
    // 0.989 for the independent part. The correlation must lie within -1 to 1.
    const auto rest = std::sqrt (1.0 - mix * mix);
    std::vector<std::complex<double>> specL ((size_t) frameSize), specR ((size_t) frameSize);

    // Starting before the file gives its first samples their full overlap. The first frame covers
    // -1024 to -1 and adds nothing, but it still draws random numbers, so skipping it would change
    // the noise that follows.
    for (int start = -frameSize; start < c.frames; start += hopSize)
    {
        const auto centre = (start + frameSize / 2) / sr;
        // Frames centred before the pre-delay count as age 0; a negative age would make them
        // louder than the onset.
        const auto age = std::max (0.0, centre - preDelay);

        std::fill (specL.begin(), specL.end(), std::complex<double>{});
        std::fill (specR.begin(), specR.end(), std::complex<double>{});
        for (int k = 1; k < bins; ++k)
        {
            const auto m = onset[(size_t) k] * std::exp (-rate[(size_t) k] * age);
            // Braces evaluate their arguments left to right, so the real part gets the first draw;
            // arguments in parentheses have no fixed order.
            const std::complex<double> a{random.gaussian(), random.gaussian()};
            const std::complex<double> b{random.gaussian(), random.gaussian()};
            specL[(size_t) k] = m * a;
            specR[(size_t) k] = m * (mix * a + rest * b);
            // The conjugate mirror makes the transform real, so taking real() below drops only
            // rounding error.
            specL[(size_t) (frameSize - k)] = std::conj (specL[(size_t) k]);
            specR[(size_t) (frameSize - k)] = std::conj (specR[(size_t) k]);
        }
        fft.inverse (specL);
        fft.inverse (specR);

        for (int n = 0; n < frameSize; ++n)
        {
            const auto i = start + n;
            if (i < 0 || i >= c.frames)
                continue;
            out.left[(size_t) i] += specL[(size_t) n].real() * window[(size_t) n];
            out.right[(size_t) i] += specR[(size_t) n].real() * window[(size_t) n];
        }
    }

    // Onset: nothing before the pre-delay, then a rise to full density.
    const auto preSamples = secondsToSamples (c.preDelayMs, c.sampleRate);
    // A third of the build-up as time constant brings the gain to about 95% when the build-up
    // ends. The minimum of 1 avoids dividing by zero.
    const auto riseSamples = std::max (1.0, secondsToSamples (c.buildUpMs, c.sampleRate) / 3.0);
    for (int i = 0; i < c.frames; ++i)
    {
        const auto t = i - preSamples;
        const auto g = t <= 0.0 ? 0.0 : 1.0 - std::exp (-t / riseSamples);
        out.left[(size_t) i] *= g;
        out.right[(size_t) i] *= g;
    }

    // Scale so that the tail's RMS at full density is 1; reflection levels are relative to it.
    const auto from = std::min (c.frames - 1, (int) (preSamples + secondsToSamples (c.buildUpMs, c.sampleRate)));
    // Measures 30 ms from the end of the build-up: with 22 ms of pre-delay and 60 ms of build-up
    // at 48000 Hz, roughly frames 3936 to 5376.
    const auto to = std::min (c.frames, from + (int) secondsToSamples (30.0, c.sampleRate));
    double energy = 0.0;
    for (int i = from; i < to; ++i)
        energy += out.left[(size_t) i] * out.left[(size_t) i] + out.right[(size_t) i] * out.right[(size_t) i];
    const auto rms = std::sqrt (energy / std::max (1, 2 * (to - from)));
    if (rms > 0.0)
    {
        for (int i = 0; i < c.frames; ++i)
        {
            out.left[(size_t) i] /= rms;
            out.right[(size_t) i] /= rms;
        }
    }
}

void ImpulseResponseSynth::addReflections (Stereo& out, std::uint64_t seed) const
{
    if (c.reflections <= 0)
        return;

    Random random (seed);
    const auto sr = (double) c.sampleRate;
    const auto midRate = ln1000 / c.decayTime;
    // Half the width of each pulse, at least one sample so that the division by it holds.
    const auto blur = std::max (1.0, secondsToSamples (c.reflectionBlurMs, c.sampleRate));
    const auto maxInterauralDelay = secondsToSamples (0.6, c.sampleRate);

    auto addPulse = [&] (std::vector<double>& channel, double position, double amplitude)
    {
        // A Hann-shaped bump centred on a fractional position: a reflection
        // whose top end the walls have softened.
        const auto halfWidth = blur;
        // A position between two samples is shared: at 10.5 with half-width 1, samples 10 and 11
        // each get half the amplitude.
        const auto first = (int) std::ceil (position - halfWidth);
        const auto last = (int) std::floor (position + halfWidth);
        for (int i = std::max (0, first); i <= std::min (c.frames - 1, last); ++i)
        {
            const auto x = (i - position) / halfWidth;
            channel[(size_t) i] += amplitude * (0.5 + 0.5 * std::cos (pi * x));
        }
    };

    for (int r = 0; r < c.reflections; ++r)
    {
        // Regular taps include both ends of the span: 12 taps from 6 ms over 60 ms end at 66 ms.
        // Irregular ones move by less than one slot, so they stay in order, and the power of 1.4
        // packs them closer at the start.
        double ms;
        if (c.regularReflections)
            ms = c.firstReflectionMs + c.reflectionSpanMs * r / std::max (1, c.reflections - 1);
        else
            ms = c.firstReflectionMs + c.reflectionSpanMs * std::pow ((r + random.uniform (0.0, 0.8)) / c.reflections, 1.4);

        const auto t = ms * 0.001;
        const auto amplitude = c.reflectionLevel * std::exp (-midRate * t) * random.uniform (0.55, 1.0) / (1.0 + 0.12 * r) * random.sign();

        // Each reflection comes from its own direction: a level difference and
        // a small delay on the far side keep the two channels apart.
        const auto pan = random.uniform (0.0, 1.0);
        // Constant-power panning: the squared gains add up to 2, and the centre gives 1 on each
        // side.
        const auto gainL = std::cos (0.5 * pi * pan) * std::sqrt (2.0);
        const auto gainR = std::sin (0.5 * pi * pan) * std::sqrt (2.0);
        const auto position = ms * 0.001 * sr;
        // At most one side is delayed: pan 0.75 leans right and delays the left by half the
        // maximum, 14.4 samples at 48000 Hz.
        const auto delayL = pan > 0.5 ? (pan - 0.5) * 2.0 * maxInterauralDelay : 0.0;
        const auto delayR = pan < 0.5 ? (0.5 - pan) * 2.0 * maxInterauralDelay : 0.0;
        addPulse (out.left, position + delayL, amplitude * gainL);
        addPulse (out.right, position + delayR, amplitude * gainR);
    }
}
} // namespace irsynth
