/*
 * Checks a waveshaper against closed formulas, first through its static transfer function and then
 * through whole blocks run by the processor. A helper builds a shaper with its type and shape
 * already set and prepares it, and the tests then change gains, shape or mix and look at single
 * output samples. Parameter changes glide over 480 samples, so a test that needs a value at once
 * calls reset after setting it. The last tests cover clicks, independence of block size and
 * allocation during processing.
 */
#include "dsp/Waveshaper.h"

#include "EffectTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using zufx::Waveshaper;
using namespace fxtest;

namespace
{
// The type and shape are set before prepareToPlay so that processing starts on them. The curve
// test reads sample 7, long before a 480-sample glide would have finished.
std::unique_ptr<Waveshaper> makeShaper (int type, float shape)
{
    auto w = std::make_unique<Waveshaper>();
    set (*w, "type", (float) type);
    set (*w, "shape", shape);
    w->prepareToPlay (sampleRate, blockSize);
    return w;
}
} // namespace

TEST (Waveshaper, TransferCurves)
{
    struct Case
    {
        const char* what;
        int type;
        float shape, input, expected;
    };
    // The expected values follow from the curves. Soft cubic is x - x^3/3, which peaks at 2/3 for
    // x = 1 and stays there beyond it; at shape 1 it turns into a plain clip at 1. Tanh is
    // tanh(kx)/k, with k going from 0.01 at shape 0 to 2 at shape 1, so an input of 1 gives
    // tanh(2)/2 = 0.482. Hard clip uses the shape itself as its limit.
    const Case cases[] = {
        {"cubic soft", Waveshaper::cubic, 0.0f, 0.5f, 0.5f - 0.125f / 3.0f},
        {"cubic soft saturates", Waveshaper::cubic, 0.0f, 1.5f, 2.0f / 3.0f},
        {"cubic soft saturates below", Waveshaper::cubic, 0.0f, -3.0f, -2.0f / 3.0f},
        {"cubic peak", Waveshaper::cubic, 0.0f, 1.0f, 2.0f / 3.0f},
        {"cubic hard is a clip", Waveshaper::cubic, 1.0f, 0.5f, 0.5f},
        {"cubic hard clips at 1", Waveshaper::cubic, 1.0f, 2.0f, 1.0f},
        {"tanh hard", Waveshaper::tanh, 1.0f, 1.0f, 0.48201379f},
        {"tanh soft nearly straight", Waveshaper::tanh, 0.0f, 0.5f, std::tanh (0.005f) / 0.01f},
        {"arctan hard", Waveshaper::arctan, 1.0f, 1.0f, std::atan (3.1415928f) / 3.1415928f},
        {"hard clip", Waveshaper::hardClip, 0.5f, 0.8f, 0.5f},
        {"hard clip below", Waveshaper::hardClip, 0.5f, -0.8f, -0.5f},
        {"hard clip at shape 0 is silence", Waveshaper::hardClip, 0.0f, 0.3f, 0.0f},
        {"shape clamps", Waveshaper::hardClip, 1.0f, 3.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (Waveshaper::transfer (c.type, c.shape, c.input), c.expected, 1.0e-6f);

        // The processor applies the same curve (pre and post gain 1, mix 1).
        auto w = makeShaper (c.type, c.shape);
        auto buffer = constant (2, 8, c.input);
        process (*w, buffer);
        EXPECT_NEAR (buffer.getSample (0, 7), c.expected, 1.0e-6f);
        EXPECT_NEAR (buffer.getSample (1, 7), c.expected, 1.0e-6f);
    }

    // Slope 1 at 0 for every curve but the hard clip at shape 0.
    for (const int type : {(int) Waveshaper::hardClip, (int) Waveshaper::cubic, (int) Waveshaper::arctan, (int) Waveshaper::tanh})
        EXPECT_NEAR (Waveshaper::transfer (type, 0.5f, 1.0e-4f) / 1.0e-4f, 1.0f, 1.0e-4f) << type;
}

TEST (Waveshaper, OffIsBitExactAndMixZeroIsDry)
{
    // The gains, shape and mix are all away from neutral, so the exact match below shows that the
    // off type skips every one of them.
    auto w = makeShaper (Waveshaper::off, 0.3f);
    set (*w, "pregain", 10.0f);
    set (*w, "postgain", 0.1f);
    set (*w, "wetMix", 0.4f);

    juce::AudioBuffer<float> buffer (2, 2048);
    kelotest::fillSine (buffer, sampleRate, 331.0, 0.9f);
    buffer.applyGain (1, 0, 2048, -0.7f);
    const juce::AudioBuffer<float> input (buffer);
    process (*w, buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));

    set (*w, "type", (float) Waveshaper::tanh);
    set (*w, "wetMix", 0.0f);
    // Without the reset the mix would glide down from 0.4 and the first 480 samples would still be
    // partly shaped. The buffer can be used again because the off pass left it equal to the input.
    w->reset();
    process (*w, buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
}

TEST (Waveshaper, GainsShapeAndMixGlideLinearlyOver10ms)
{
    // A hard clip at shape 1 is the identity for small inputs, so each case can
    // read its parameter's ramp off a constant input of 0.1.
    struct Case
    {
        const char* id;
        float from, to;
        std::function<float (float)> output; // for the parameter's value
    };
    const float x = 0.1f;
    const Case cases[] = {
        {"pregain", 1.0f, 2.0f, [x] (float p)
         { return x * p; }},
        {"postgain", 1.0f, 0.25f, [x] (float q)
         { return x * q; }},
        {"wetMix", 1.0f, 0.0f, [x] (float w)
         { return x * (1.0f - w) + std::min (x, 0.05f) * w; }},
        {"shape", 1.0f, 0.02f, [x] (float v)
         { return std::min (x, v); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto w = makeShaper (Waveshaper::hardClip, 1.0f);
        // At shape 1 the shaped and the dry signal are both 0.1 and a change of mix would not
        // show. Clipping at 0.05 sets them apart, so the output runs from 0.05 to 0.1.
        if (juce::String (c.id) == "wetMix")
            set (*w, "shape", 0.05f);
        set (*w, c.id, c.from);
        // Jumps to the starting value, so that the glide measured below begins exactly there and
        // at the first sample.
        w->reset();

        set (*w, c.id, c.to);
        auto buffer = constant (2, 600, x);
        process (*w, buffer);
        // Values are stored normalised, so the round trip gives the value the parameter really
        // holds after rounding, which is what the ramp runs between.
        const float from = parameter (*w, c.id).convertFrom0to1 (parameter (*w, c.id).convertTo0to1 (c.from));
        const float to = parameter (*w, c.id).convertFrom0to1 (parameter (*w, c.id).convertTo0to1 (c.to));
        // Sample i has already taken i + 1 steps of 480: at 239 the pre-gain is halfway, at 1.5,
        // and the output is 0.15. For the shape only sample 478 shows the ramp, because the limit
        // stays above the 0.1 input until close to the end.
        for (const int i : {0, 119, 239, 478})
            EXPECT_NEAR (buffer.getSample (0, i), c.output (from + (to - from) * (float) (i + 1) / 480.0f), 1.0e-5f) << i;
        EXPECT_NEAR (buffer.getSample (0, 479), c.output (to), 1.0e-6f);
        EXPECT_EQ (buffer.getSample (0, 599), buffer.getSample (0, 479));
    }
}

TEST (Waveshaper, PreGainJumpDoesNotClick)
{
    auto w = makeShaper (Waveshaper::tanh, 0.2f);
    juce::AudioBuffer<float> sine (2, 4800);
    kelotest::fillSine (sine, sampleRate, 1000.0);
    juce::AudioBuffer<float> warmUp (sine);
    // Runs the shaper at the old gains first, so the change comes in the middle of a signal.
    process (*w, warmUp);

    set (*w, "pregain", 15.848933f);
    set (*w, "postgain", 4.0f);
    process (*w, sine);

    // The settled output at the new gains, for the bound.
    juce::AudioBuffer<float> settled (2, 4800);
    kelotest::fillSine (settled, sampleRate, 1000.0);
    // The gains have finished gliding during the previous block, so this one gives the steepest
    // step of the steady output. The glide may exceed it by 5 percent at most.
    process (*w, settled);
    EXPECT_LT (kelotest::largestStep (sine, 0), 1.05f * kelotest::largestStep (settled, 0));
}

TEST (Waveshaper, OutputDoesNotDependOnBlockSize)
{
    expectBlockSizeIndependent ([]
                                {
        // Each call builds a new shaper, so no run inherits gain or smoothing state from another.
        auto w = std::make_unique<Waveshaper>();
        set (*w, "type", (float) Waveshaper::arctan);
        set (*w, "pregain", 4.0f);
        return w; },
                                2);
}

TEST (Waveshaper, ProcessingAllocatesNothing)
{
    Waveshaper w;
    // The parameters are looked up here, outside the callback, so that the search by ID is not
    // part of what runs for each block.
    auto& bypass = parameter (w, "paramBypass");
    auto& pregainParameter = parameter (w, "pregain");
    auto& typeParameter = parameter (w, "type");
    auto& wetMixParameter = parameter (w, "wetMix");
    // Types repeat every 5 blocks, pre-gains every 4 and mixes every 3, so their combinations
    // repeat only after 60 blocks and glides are often under way when the type changes.
    EXPECT_EQ (allocationsWhileProcessing (w, 2, [&] (int b)
                                           {
                   toggleBypass (bypass, b);
                   set (typeParameter, (float) (b % 5));
                   set (pregainParameter, 1.0f + (float) (b % 4));
                   set (wetMixParameter, (float) (b % 3) / 2.0f); }),
               0u);
}
