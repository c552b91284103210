// The generated impulse responses, read back through the resource lookup as the
// reverb reads them: format, length, and a decay time measured independently of
// the generator.

#include "convolution/ImpulseResponseTable.h"
#include "plugin/ResourceTable.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct ExpectedFile
{
    const char* identifier;
    double sampleRate;
    int frames;
};

const ExpectedFile expectedFiles[] = {
    {"_09_KELO_IR_v2_wav", 48000.0, 115502},
    {"_10_KeloPro_IR_M7_B0R1_v1_wav", 48000.0, 165471},
    {"_12_KeloPro_IR_M7_B0R3_v1_wav", 48000.0, 147280},
    {"_14_KeloPro_IR_M7_B0R5_v1_wav", 48000.0, 106016},
    {"_17_KELO_IR_v2_wav", 48000.0, 115207},
    {"_17_KeloPro_IR_M7_B0R8_v1_wav", 48000.0, 138688},
    {"_19_KELO_IR_v2_wav", 48000.0, 60805},
    {"_20_KELO_IR_v2_wav", 48000.0, 240464},
    {"_22_KELO_IR_v3_wav", 48000.0, 65536},
    {"_23_KELO_IR_v3_wav", 48000.0, 229376},
    {"KeloPro_SPACE_IR_Ambiance__v1_wav", 48000.0, 39337},
    {"KeloPro_SPACE_IR_LargeRoom__v1_wav", 48000.0, 78911},
    {"KeloPro_SPACE_IR_RetroChamber__v1_wav", 48000.0, 109676},
    {"KeloPro_SPACE_IR_VintageHall__v1_wav", 44100.0, 198608},
};

std::unique_ptr<juce::AudioFormatReader> openResource (const char* identifier)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (identifier, size);
    if (data == nullptr || size <= 0)
        return nullptr;
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
}

/** Second-order band-pass (constant peak gain), run over a signal in double precision. */
std::vector<double> bandPass (const std::vector<double>& x, double sampleRate, double centre, double q)
{
    const auto w0 = 2.0 * juce::MathConstants<double>::pi * centre / sampleRate;
    const auto alpha = std::sin (w0) / (2.0 * q);
    const auto a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w0) / a0, a2 = (1.0 - alpha) / a0;

    std::vector<double> y (x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const auto out = b0 * x[n] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = out;
        y[n] = out;
    }
    return y;
}

/** Decay time from a straight-line fit to the short-time energy in dB, from
    5 dB below its maximum down to 35 dB below it (or the end of the usable
    signal, whichever comes first). The files are cut before they have decayed
    by 60 dB, so the slope is extrapolated as a T30 measurement would. */
double measureDecayTime (const std::vector<double>& left, const std::vector<double>& right,
                         double sampleRate, int usableFrames)
{
    const auto window = (int) (0.01 * sampleRate);
    std::vector<double> times, levels;
    for (int start = 0; start + window <= usableFrames; start += window)
    {
        double energy = 0.0;
        for (int i = start; i < start + window; ++i)
            energy += left[(size_t) i] * left[(size_t) i] + right[(size_t) i] * right[(size_t) i];
        times.push_back ((start + 0.5 * window) / sampleRate);
        levels.push_back (10.0 * std::log10 (energy / window + 1e-30));
    }

    size_t peakIndex = 0;
    for (size_t i = 1; i < levels.size(); ++i)
        if (levels[i] > levels[peakIndex])
            peakIndex = i;

    size_t first = peakIndex;
    while (first < levels.size() && levels[first] > levels[peakIndex] - 5.0)
        ++first;
    size_t last = first;
    while (last + 1 < levels.size() && levels[last + 1] > levels[peakIndex] - 35.0)
        ++last;

    const auto n = (double) (last - first + 1);
    double st = 0, sl = 0, stt = 0, stl = 0;
    for (auto i = first; i <= last; ++i)
    {
        st += times[i];
        sl += levels[i];
        stt += times[i] * times[i];
        stl += times[i] * levels[i];
    }
    const auto slope = (n * stl - st * sl) / (n * stt - st * st); // dB per second
    return -60.0 / slope;
}
} // namespace

TEST (ImpulseResponseFiles, EveryResourceIsStereo24BitPcmAtItsRateAndLength)
{
    for (const auto& expected : expectedFiles)
    {
        SCOPED_TRACE (expected.identifier);
        auto reader = openResource (expected.identifier);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, expected.sampleRate);
        EXPECT_EQ (reader->lengthInSamples, expected.frames);
    }
}

TEST (ImpulseResponseFiles, MidBandDecayTimeIsWithinTenPercentOfTheTable)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "plain arithmetic on one thread: nothing for the thread sanitizer to see";
#endif
    // T60 at mid frequencies: the mean of the 500 Hz and 1 kHz octave bands.
    for (const auto& row : zufx::ImpulseResponseTable::getRows())
    {
        SCOPED_TRACE (row.resourceName);
        auto reader = openResource (row.resourceName);
        ASSERT_NE (reader, nullptr);

        const auto frames = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> buffer (2, frames);
        reader->read (&buffer, 0, frames, 0, true, true);

        std::vector<double> left ((size_t) frames), right ((size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            left[(size_t) i] = buffer.getSample (0, i);
            right[(size_t) i] = buffer.getSample (1, i);
        }

        // Leave out the generator's fade at the very end.
        const auto usable = frames - (int) (0.1 * reader->sampleRate);
        double sum = 0.0;
        for (auto centre : {500.0, 1000.0})
        {
            const auto bandLeft = bandPass (bandPass (left, reader->sampleRate, centre, 1.414), reader->sampleRate, centre, 1.414);
            const auto bandRight = bandPass (bandPass (right, reader->sampleRate, centre, 1.414), reader->sampleRate, centre, 1.414);
            sum += measureDecayTime (bandLeft, bandRight, reader->sampleRate, usable);
        }
        const auto measured = sum / 2.0;
        EXPECT_NEAR (measured, row.baseDecayTime, 0.1 * row.baseDecayTime);
    }
}
