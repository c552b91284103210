#include "dsp/ProcessorWithBypass.h"

#include "ProbeProcessors.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using kelotest::probes::setPlain;

namespace processorwithbypass
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int fadeSamples = 480;

/** Writes 0 to its input channels and 0.5 to any further output channels,
    counting its calls; against a DC input of 1 the output is the dry share. */
class Effect : public zufx::ProcessorWithBypass
{
public:
    explicit Effect (int numOutputs = 1)
        : zufx::ProcessorWithBypass (1, numOutputs)
    {
    }

    void reset() override { ++resets; }
    void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++activeBlocks;
        resetsSeenByLastActiveBlock = resets;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch < 2 ? 0.0f : 0.5f, buffer.getNumSamples());
    }
    void processBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++bypassedBlocks; }

    int resets = 0, activeBlocks = 0, bypassedBlocks = 0, resetsSeenByLastActiveBlock = -1;
};

/** Runs DC 1.0 through the effect and returns channel `channel`. */
std::vector<float> run (Effect& effect, int numSamples, int blockSize, int channel = 0)
{
    std::vector<float> out;
    juce::MidiBuffer midi;
    const int numChannels = std::max (effect.getTotalNumInputChannels(), effect.getTotalNumOutputChannels());
    while (numSamples > 0)
    {
        const int n = std::min (numSamples, blockSize);
        juce::AudioBuffer<float> buffer (numChannels, n);
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), ch < 2 ? 1.0f : 0.0f, n);
        effect.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            out.push_back (buffer.getSample (channel, i));
        numSamples -= n;
    }
    return out;
}

float largestStep (const std::vector<float>& y)
{
    float step = 0.0f;
    for (size_t k = 1; k < y.size(); ++k)
        step = std::max (step, std::abs (y[k] - y[k - 1]));
    return step;
}
} // namespace

TEST (ProcessorWithBypass, BypassParameterComesFirst)
{
    Effect effect;
    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (effect.getParameters()[0]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "paramBypass");
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_FALSE (bypass->get());
    EXPECT_EQ (effect.getBypassParameter(), bypass);
}

TEST (ProcessorWithBypass, CrossFadeIsLinearAndClickFreeOver10ms)
{
    Effect effect;
    effect.prepareToPlay (sampleRate, 256);
    run (effect, 512, 256);

    setPlain (effect.getBypassParameter(), 1.0f);
    auto y = run (effect, fadeSamples + 100, 100); // the fade spans several blocks
    for (int k = 0; k < fadeSamples; ++k)
        ASSERT_NEAR (y[(size_t) k], (float) (k + 1) / fadeSamples, 1.0e-5f) << k;
    EXPECT_EQ (y[fadeSamples], 1.0f);
    EXPECT_NEAR (largestStep (y), 1.0f / fadeSamples, 1.0e-5f);

    const int active = effect.activeBlocks;
    for (float v : run (effect, 1000, 256))
        ASSERT_EQ (v, 1.0f) << "a settled bypass passes the input";
    EXPECT_EQ (effect.activeBlocks, active);
    EXPECT_GT (effect.bypassedBlocks, 0);

    // And back: a reset exactly once, before the first active block, then a linear fade.
    const int resets = effect.resets;
    setPlain (effect.getBypassParameter(), 0.0f);
    y = run (effect, fadeSamples + 100, 128);
    EXPECT_EQ (effect.resets, resets + 1);
    EXPECT_EQ (effect.resetsSeenByLastActiveBlock, resets + 1);
    for (int k = 0; k < fadeSamples; ++k)
        ASSERT_NEAR (y[(size_t) k], 1.0f - (float) (k + 1) / fadeSamples, 1.0e-5f) << k;
    run (effect, 2000, 256);
    EXPECT_EQ (effect.resets, resets + 1);
}

TEST (ProcessorWithBypass, TogglingBackWithinTheFadeNeverResets)
{
    Effect effect;
    effect.prepareToPlay (sampleRate, 64);
    setPlain (effect.getBypassParameter(), 1.0f);
    auto y = run (effect, 200, 64);
    setPlain (effect.getBypassParameter(), 0.0f);
    const auto back = run (effect, 1000, 64);
    y.insert (y.end(), back.begin(), back.end());

    EXPECT_EQ (effect.resets, 0);
    EXPECT_NEAR (y[199], 200.0f / fadeSamples, 1.0e-5f);
    EXPECT_LE (largestStep (y), 1.0f / fadeSamples + 1.0e-5f) << "ramps back from where it was";
    EXPECT_EQ (y.back(), 0.0f);
}

TEST (ProcessorWithBypass, BypassBeforePrepareNeedsNoFade)
{
    Effect effect;
    setPlain (effect.getBypassParameter(), 1.0f);
    effect.prepareToPlay (sampleRate, 256);
    for (float v : run (effect, 256, 256))
        ASSERT_EQ (v, 1.0f);
    EXPECT_EQ (effect.activeBlocks, 0);
}

TEST (ProcessorWithBypass, ExtraOutputChannelsAreSilentWhileBypassed)
{
    Effect effect (2); // a second output bus, such as a gain-reduction signal
    effect.prepareToPlay (sampleRate, 256);
    EXPECT_EQ (run (effect, 256, 256, 2).back(), 0.5f);

    setPlain (effect.getBypassParameter(), 1.0f);
    const auto fade = run (effect, fadeSamples, 256, 3);
    EXPECT_NEAR (fade[239], 0.5f * (1.0f - 240.0f / fadeSamples), 1.0e-5f) << "the extra output fades too";
    for (float v : run (effect, 512, 256, 3))
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (run (effect, 16, 16, 1).back(), 1.0f);
}
} // namespace processorwithbypass
