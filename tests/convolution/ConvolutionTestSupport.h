#pragma once

#include "../fft/FFTTestSupport.h"
#include "convolution/ImpulseResponse.h"
#include "fft/AlignedBuffer.h"
#include "fft/FFT.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

// Independent references for the convolution tests: a double-precision DFT,
// direct time-domain convolution, and a response rebuilt from its partitions.
namespace convtest
{
using fftest::Complex;
using fftest::packedBin;
using fftest::referenceDFT;
using fftest::setPackedBin;

/** A stereo response of given length: decaying noise with different seeds per channel. */
inline juce::AudioBuffer<float> makeResponse (int length, int seed = 1)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random r (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, (r.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-3.0 * i / juce::jmax (1, length)) * (ch == 0 ? 1.0f : 0.7f));
    return b;
}

/** source scaled as preparation normalises it (loudest channel to a root-sum-square of 0.125). */
inline std::vector<std::vector<double>> normalisedResponse (const juce::AudioBuffer<float>& source)
{
    double energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        double e = 0.0;
        for (int i = 0; i < source.getNumSamples(); ++i)
            e += (double) source.getSample (ch, i) * source.getSample (ch, i);
        energy = std::max (energy, e);
    }
    const double g = energy < 1.0e-8 ? 1.0 : 0.125 / std::sqrt (energy);

    std::vector<std::vector<double>> h (2, std::vector<double> ((size_t) source.getNumSamples()));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            h[(size_t) ch][(size_t) i] = (double) (source.getSample (ch, i) * (float) g);
    return h;
}

/** A sparse input: a handful of impulses and one short noise burst, so that
    direct convolution with a long response stays cheap. */
struct SparseInput
{
    std::vector<std::pair<int, float>> values[2];

    juce::AudioBuffer<float> render (int length) const
    {
        juce::AudioBuffer<float> b (2, length);
        b.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (auto& [i, v] : values[ch])
                if (i < length)
                    b.addSample (ch, i, v); // values at one index add up, as in convolveSparse
        return b;
    }
};

inline SparseInput makeSparseInput (const std::vector<int>& impulses, int burstStart, int burstLength, int seed = 7)
{
    SparseInput in;
    juce::Random r (seed);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto i : impulses)
            in.values[ch].push_back ({i, ch == 0 ? 1.0f : -0.5f});
        for (int i = 0; i < burstLength; ++i)
            in.values[ch].push_back ({burstStart + i, r.nextFloat() * 2.0f - 1.0f});
    }
    return in;
}

/** y[t] += value * h[t] for t in [0, count): ReferenceConvolution.cpp. */
void addScaled (double* y, const double* h, int count, double value);

/** y = x * h over [0, length), x sparse. */
inline std::vector<std::vector<double>> convolveSparse (const SparseInput& x, const std::vector<std::vector<double>>& h, int length)
{
    std::vector<std::vector<double>> y (2, std::vector<double> ((size_t) length, 0.0));
    for (int ch = 0; ch < 2; ++ch)
    {
        const double* hc = h[(size_t) ch].data();
        const int hLength = (int) h[(size_t) ch].size();
        double* yc = y[(size_t) ch].data();
        for (auto& [i, v] : x.values[ch])
        {
            const int end = std::min (length, i + hLength);
            if (end > i)
                addScaled (yc + i, hc, end - i, (double) v);
        }
    }
    return y;
}

/** The prepared response rebuilt from its head samples and tail partitions. */
inline juce::AudioBuffer<float> reconstruct (const zuconv::ImpulseResponse& ir)
{
    const int L = ir.getPreparedBlockSize();
    juce::AudioBuffer<float> out (2, ir.getLength());
    out.clear();
    for (int ch = 0; ch < 2; ++ch)
        out.copyFrom (ch, 0, ir.getHeadSamples(), ch, 0, L);

    zuconv::AlignedBuffer work, time;
    for (int s = 1; s < ir.getNumBlockSets(); ++s)
    {
        auto set = ir.getBlockSet (s);
        const int P = 1 << set->order;
        for (int k = 0; k < set->blocks.size(); ++k)
        {
            auto* block = set->blocks[k].get();
            const int offset = set->start + k * P;
            for (int ch = 0; ch < 2; ++ch)
            {
                time.setSizeExact ((size_t) 2 * P);
                zuconv::inverseFFT (work, set->order + 1, block->getSpectrum (ch), time);
                for (int i = 0; i < P && offset + i < ir.getLength(); ++i)
                    out.setSample (ch, offset + i, time[(size_t) i] / (float) (2 * P));
            }
        }
    }
    return out;
}

/** Largest |a - b| over a range, relative to the largest |b| of the whole reference. */
inline double relativeError (const float* a, const std::vector<double>& b, int start, int length, double* peakOut = nullptr)
{
    double peak = 0.0, err = 0.0;
    for (auto v : b)
        peak = std::max (peak, std::abs (v));
    for (int i = start; i < start + length; ++i)
        err = std::max (err, std::abs ((double) a[i] - b[(size_t) i]));
    if (peakOut != nullptr)
        *peakOut = peak;
    return peak > 0.0 ? err / peak : err;
}

/** Captures the process's standard output and standard error (where the developer
    log writes) while alive; count() reads what standard error has had so far. */
class OutputCapture
{
public:
    OutputCapture()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~OutputCapture()
    {
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    int count (const std::string& what)
    {
        errors += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        int n = 0;
        for (auto pos = errors.find (what); pos != std::string::npos; pos = errors.find (what, pos + 1))
            ++n;
        return n;
    }
    /** Ends the capture of standard output and returns it. */
    std::string takeStdout()
    {
        auto text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return text;
    }

private:
    std::string errors;
};
} // namespace convtest
