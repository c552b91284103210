// The suite's rendered output, every module on, against a stored rendering: a
// change that means to keep the sound (a refactoring, a speed-up) must keep it to
// within 1e-6. The reverb's workers may finish a partition in another order from
// run to run, which moves the last bit or so (about 2e-7).
//
// KELO_WRITE_RENDER_REFERENCE=1 writes the reference anew instead of comparing.

#include "ProFixture.h"

#include <cmath>
#include <cstdlib>

namespace kelotest
{
namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 48000;

juce::File referenceFile()
{
    return juce::File (KELO_PRO_TEST_SOURCE_DIR).getChildFile ("reference/suite-every-module.f32");
}

// Noise and a tone whose level swings by 30 dB at 3 Hz: it opens the gate,
// drives the compressors and the de-esser, and excites the reverb.
juce::AudioBuffer<float> voiceLikeSignal()
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / fs;
            const double level = std::pow (10.0, (-18.0 + 15.0 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t)) / 20.0);
            const double tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 30.0 * ch) * t);
            b.setSample (ch, i, (float) (level * (0.7 * tone + 0.3 * (random.nextDouble() * 2.0 - 1.0))));
        }
    return b;
}
} // namespace

class SuiteRender : public ProFixture
{
};

TEST_F (SuiteRender, EveryModuleOnMatchesTheStoredRendering)
{
    pro->setPlayConfigDetails (2, 2, fs, blockSize);
    pro->prepareToPlay (fs, blockSize);

    const std::pair<const char*, float> settings[] = {
        {"dyn_mode", 5.0f}, {"dyn_comp", 0.6f}, {"dyn_comp_color", 1.2f}, {"dyn_gate", 0.2f}, {"deesser_amount", 0.5f}, {"tone_mode", 4.0f}, {"tone_low", 0.3f}, {"tone_mid", -0.2f}, {"tone_high", 0.4f}, {"tone_hpf", 0.2f}, {"tone_lpf", 0.8f}, {"tone_exciter_gain", 0.5f}, {"dyn_enable", 1.0f}, {"tone_enable", 1.0f}, {"space_enable", 1.0f}, {"sfx_enable", 1.0f}, {"space_mode", 13.0f}, {"reverb_decay_time", 0.9f}, {"space_reverb_level", 0.5f}, {"space_delay_level", 0.5f}, {"reverb_duck", 0.3f}, {"delay_duck", 0.3f}, {"space_tone", 0.2f}, {"sfx_mode", 3.0f}, {"sfx_control", 0.6f}, {"enhance", 0.5f}};
    for (const auto& [id, value] : settings)
        setHost (id, value);
    pumpMessages (50);

    const auto input = voiceLikeSignal();
    juce::AudioBuffer<float> output (2, length);
    juce::MidiBuffer midi;
    for (int done = 0; done < length; done += blockSize)
    {
        const int n = std::min (blockSize, length - done);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, done, n);
        pro->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, done, block, ch, 0, n);
    }

    // Stored as interleaved little-endian 32-bit floats.
    std::vector<float> rendered ((size_t) length * 2);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            rendered[(size_t) i * 2 + (size_t) ch] = output.getSample (ch, i);

    const auto file = referenceFile();
    if (std::getenv ("KELO_WRITE_RENDER_REFERENCE") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (rendered.data(), rendered.size() * sizeof (float)));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored)) << file.getFullPathName();
    ASSERT_EQ (stored.getSize(), rendered.size() * sizeof (float));
    const auto* reference = static_cast<const float*> (stored.getData());

    double largest = 0.0, energy = 0.0;
    size_t worst = 0;
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        const double d = std::abs ((double) rendered[i] - (double) reference[i]);
        energy += (double) reference[i] * reference[i];
        if (d > largest)
        {
            largest = d;
            worst = i;
        }
    }
    EXPECT_GT (energy, 1.0); // the rendering is not silence
    EXPECT_LE (largest, 1.0e-6) << "at frame " << worst / 2 << ", channel " << worst % 2;
}
} // namespace kelotest
