/*
 * Renders a fixed, repeatable test signal through a processor and compares every output sample
 * with a stored file. The signal is built in memory, fed through in blocks, and gathered into one
 * interleaved buffer laid out like the file. An environment variable turns the same run into one
 * that writes the file and skips the comparison. The signal, block size and order of settings are
 * all part of what the file records, so changing one of them can call for writing the references
 * anew.
 */
#include "RenderReference.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace kelotest
{
namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 48000;

// Noise and a tone whose level swings by 30 dB at 3 Hz: it opens gates,
// drives compressors and de-essers, and excites reverbs.
juce::AudioBuffer<float> voiceLikeSignal()
{
    juce::AudioBuffer<float> b (2, length);
    // The fixed seed gives the same noise on every run. The left channel is filled completely
    // before the right, so swapping the loops would deal the noise out differently and change the
    // input.
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / fs;
            // The level runs from -33 dB to -3 dB, a factor of about 0.022 to 0.708; with the 0.7
            // and 0.3 weights below, the sum stays under full scale.
            const double level = std::pow (10.0, (-18.0 + 15.0 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t)) / 20.0);
            const double tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 30.0 * ch) * t);
            b.setSample (ch, i, (float) (level * (0.7 * tone + 0.3 * (random.nextDouble() * 2.0 - 1.0))));
        }
    return b;
}

// Returns null for an unknown id, or for a parameter that is not ranged and so has no plain-value
// conversion.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}
} // namespace

void expectRenderMatchesReference (juce::AudioProcessor& processor,
                                   const std::vector<std::pair<const char*, float>>& plainSettings,
                                   const juce::String& name)
{
    // Offline: a response the settings hand to the message thread is in place from the
    // first block, however busy the machine.
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (2, 2, fs, blockSize);
    processor.prepareToPlay (fs, blockSize);

    for (const auto& [id, value] : plainSettings)
    {
        auto* parameter = findParameter (processor, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    pumpMessages (50);

    const auto input = voiceLikeSignal();
    std::vector<float> rendered ((size_t) length * 2);
    juce::MidiBuffer midi;
    for (int done = 0; done < length; done += blockSize)
    {
        // 48000 is not a multiple of 512: after 93 full blocks the last one has 384 samples, so
        // the processor also meets a block shorter than the prepared size.
        const int n = std::min (blockSize, length - done);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, done, n);
        processor.processBlock (block, midi);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                rendered[(size_t) (done + i) * 2 + (size_t) ch] = block.getSample (ch, i);
    }

    const auto file = juce::File (KELO_TESTS_SOURCE_DIR).getChildFile (name + ".f32");
    // Only the variable's presence counts, so even a value of 0 writes the file.
    if (std::getenv ("KELO_WRITE_RENDER_REFERENCE") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (rendered.data(), rendered.size() * sizeof (float)));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored)) << file.getFullPathName();
    // One second of stereo floats is 384000 bytes; the check keeps the loop below from reading
    // past the stored data.
    ASSERT_EQ (stored.getSize(), rendered.size() * sizeof (float));
    const auto* reference = static_cast<const float*> (stored.getData());

    double largest = 0.0, energy = 0.0;
    size_t worst = 0;
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        const double d = std::abs ((double) rendered[i] - (double) reference[i]);
        energy += (double) reference[i] * reference[i];
        if (!(d <= largest))
        {
            largest = d;
            worst = i;
        }
    }
    EXPECT_GT (energy, 1.0) << "the rendering is silence";
    // The index counts interleaved samples: 1001 is frame 500, channel 1.
    EXPECT_LE (largest, 1.0e-6) << "at frame " << worst / 2 << ", channel " << worst % 2;
}
} // namespace kelotest
