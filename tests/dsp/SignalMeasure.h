#pragma once

#include "dsp/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <stdexcept>

// Measurements and parameter access for the filter, delay and effect tests.
namespace signalmeasure
{
inline juce::RangedAudioParameter& parameter (zufx::Processor& processor, const juce::String& id)
{
    auto* p = processor.findParameter (id);
    if (p == nullptr)
        throw std::logic_error ("no parameter " + id.toStdString());
    return *p;
}

/** One row of a processor's parameter table: id, name, plain default and its text. */
struct ParameterRow
{
    const char* id;
    const char* name;
    float defaultValue;
    const char* text;
};

/** Checks that the processor has exactly these parameters, in this order. */
inline void expectParameterTable (zufx::Processor& processor, std::initializer_list<ParameterRow> rows, float tolerance)
{
    ASSERT_EQ ((size_t) processor.getParameters().size(), rows.size());
    int index = 0;
    for (const auto& row : rows)
    {
        auto& p = parameter (processor, row.id);
        EXPECT_EQ (p.getParameterIndex(), index++) << row.id;
        EXPECT_EQ (p.getName (100), row.name);
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue, tolerance) << row.id;
        EXPECT_EQ (p.getCurrentValueAsText(), row.text) << row.id;
    }
}

/** Sets a plain value as a host would; the processor's listener runs at once. */
inline void set (zufx::Processor& processor, const juce::String& id, float plainValue)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

/** Runs the buffer (or samples start to start + length of it) through the
    processor in blocks of the given size. */
inline void process (zufx::Processor& processor, juce::AudioBuffer<float>& buffer, int blockSize = 512, int start = 0, int length = -1)
{
    juce::MidiBuffer midi;
    const auto end = length < 0 ? buffer.getNumSamples() : start + length;
    for (int s = start; s < end; s += blockSize)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), s, std::min (blockSize, end - s));
        processor.processBlock (view, midi);
    }
}

/** The complex amplitude of a sine of the given frequency in x[0..n), by
    projection on sin and cos (n should hold whole cycles or many of them). */
inline std::complex<double> sinePhasor (const float* x, int n, double frequency, double sampleRate)
{
    std::complex<double> sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * std::exp (std::complex<double> (0.0, -juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return 2.0 * sum / (double) n;
}

inline double sineAmplitude (const float* x, int n, double frequency, double sampleRate)
{
    return std::abs (sinePhasor (x, n, frequency, sampleRate));
}

/** Whole cycles of the frequency that fit into n samples, in samples. */
inline int wholeCycles (int n, double frequency, double sampleRate)
{
    const auto period = sampleRate / frequency;
    const auto cycles = std::floor (n / period);
    return cycles >= 1.0 ? (int) std::round (cycles * period) : n;
}

/** |DFT| of an impulse response at one frequency (the response must have decayed). */
inline double responseMagnitude (const float* h, int n, double frequency, double sampleRate)
{
    std::complex<double> sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) h[i] * std::exp (std::complex<double> (0.0, -juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return std::abs (sum);
}

inline double toDecibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** The largest step between neighbouring samples of x[start..end). */
inline float largestStep (const float* x, int start, int end)
{
    float result = 0.0f;
    for (int i = std::max (1, start); i < end; ++i)
        result = std::max (result, std::abs (x[i] - x[i - 1]));
    return result;
}

/** Logarithmically spaced frequencies from lo to hi. */
inline std::vector<double> logFrequencies (double lo, double hi, int count)
{
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
        f.push_back (lo * std::pow (hi / lo, (double) i / (count - 1)));
    return f;
}
} // namespace signalmeasure
