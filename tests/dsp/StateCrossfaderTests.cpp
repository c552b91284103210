#include "dsp/StateCrossfader.h"

#include <gtest/gtest.h>

namespace
{
/** A state whose output is a constant level, so the fades can be read off directly. */
struct LevelState
{
    void prepare (const juce::dsp::ProcessSpec&) { ++prepares; }
    void reset() { ++resets; }
    void process (const float* const*, float* const* out, int numChannels, int numSamples) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                out[c][i] = level;
    }
    void processInPlace (float* const* io, int numChannels, int numSamples) noexcept { process (io, io, numChannels, numSamples); }
    void processSample (float& left, float& right) noexcept { left = right = level; }

    float level = 0.0f;
    int prepares = 0;
    int resets = 0;
};

using Crossfader = zufx::StateCrossfader<LevelState>;

// 800 Hz and 10 ms: an increment of exactly 1/8, so every fade takes 8 samples.
const juce::dsp::ProcessSpec spec{800.0, 64, 2};

void push (Crossfader& x, float level)
{
    x.pushState ([level] (LevelState& s)
                 { s.level = level; s.prepares = s.resets = 0; });
}

/** Runs n samples in one block and returns channel 0 (channel 1 must match). */
std::vector<float> run (Crossfader& x, int n)
{
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    x.process (buffer.getArrayOfWritePointers(), 2, n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
    return {buffer.getReadPointer (0), buffer.getReadPointer (0) + n};
}

std::vector<float> runSamples (Crossfader& x, int n)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;
        x.processSample (l, r);
        EXPECT_EQ (l, r);
        out.push_back (l);
    }
    return out;
}
} // namespace

TEST (StateCrossfader, FadesLinearlyAndHandsTheRestOfTheBlockToTheNewerState)
{
    for (bool perSample : {false, true})
    {
        Crossfader x;
        push (x, 0.0f);
        x.prepare (spec);
        run (x, 4);
        push (x, 1.0f);
        EXPECT_EQ (x.getNumStates(), 2);

        const auto out = perSample ? runSamples (x, 16) : run (x, 16);
        for (int j = 0; j < 16; ++j)
            EXPECT_FLOAT_EQ (out[(size_t) j], std::min (1.0f, (float) (j + 1) / 8.0f)) << "sample " << j << (perSample ? " per sample" : " block");
        EXPECT_EQ (x.getNumStates(), 1);
    }
}

TEST (StateCrossfader, PushesBetweenBlocksLeaveOneNewStateAndOneFade)
{
    Crossfader x;
    push (x, 0.0f);
    x.prepare (spec);
    run (x, 4);
    for (float level : {1.0f, 2.0f, 3.0f, 4.0f})
        push (x, level);
    EXPECT_EQ (x.getNumStates(), 2);

    const auto out = run (x, 8);
    EXPECT_FLOAT_EQ (out[0], 0.5f); // 1/8 of the way from 0 to 4
    EXPECT_FLOAT_EQ (out[7], 4.0f);
}

TEST (StateCrossfader, PushesBeforePrepareNeverFade)
{
    Crossfader x;
    push (x, 1.0f);
    run (x, 4); // heard, though not prepared
    push (x, 2.0f);
    push (x, 3.0f);
    EXPECT_EQ (x.getNumStates(), 2);

    x.prepare (spec);
    EXPECT_EQ (x.getNumStates(), 1);
    EXPECT_EQ (x.getNewestState()->prepares, 1);
    EXPECT_EQ (run (x, 3), (std::vector<float>{3.0f, 3.0f, 3.0f}));
}

TEST (StateCrossfader, ChainedFadesMixEachPairAtItsOwnPosition)
{
    Crossfader x;
    push (x, 0.0f);
    x.prepare (spec);
    run (x, 1);
    push (x, 1.0f);
    run (x, 2); // fade 0 -> 1 at 2/8
    push (x, 2.0f);

    const auto out = run (x, 1);
    // Oldest into middle at 3/8, then that into the newest at 1/8.
    const float older = 0.0f * (1.0f - 0.375f) + 1.0f * 0.375f;
    EXPECT_FLOAT_EQ (out[0], older * (1.0f - 0.125f) + 2.0f * 0.125f);
    EXPECT_EQ (x.getNumStates(), 3);

    run (x, 5); // the first fade completes at 8/8
    EXPECT_EQ (x.getNumStates(), 2);
    run (x, 3);
    EXPECT_EQ (x.getNumStates(), 1);
}

TEST (StateCrossfader, ZeroTimeSwitchesAtTheFirstSampleAndResetEndsFades)
{
    Crossfader x;
    push (x, 0.0f);
    x.prepare (spec);
    x.setCrossfadeTime (0.0);
    run (x, 2);
    push (x, 5.0f);
    EXPECT_EQ (run (x, 2), (std::vector<float>{5.0f, 5.0f}));

    x.setCrossfadeTime (1.0);
    push (x, 7.0f);
    run (x, 1);
    EXPECT_EQ (x.getNumStates(), 2);
    x.reset();
    EXPECT_EQ (x.getNumStates(), 1);
    EXPECT_EQ (x.getNewestState()->resets, 1);
    EXPECT_EQ (run (x, 1)[0], 7.0f);
}

TEST (StateCrossfader, NoStateGivesSilence)
{
    Crossfader x;
    x.prepare (spec);
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    buffer.setSample (0, 3, 1.0f);
    x.process (buffer.getArrayOfWritePointers(), 2, 8);
    EXPECT_EQ (buffer.getMagnitude (0, 8), 0.0f);

    float l = 1.0f, r = 1.0f;
    x.processSample (l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}

TEST (StateCrossfader, FullPoolHoldsTheLatestChangeUntilAFadeCompletes)
{
    Crossfader x (4);
    push (x, 0.0f);
    x.prepare (spec);

    // A change after every sample: more changes than slots within one fade.
    std::vector<float> out;
    bool waited = false;
    for (int i = 1; i <= 12; ++i)
    {
        out.push_back (run (x, 1)[0]);
        push (x, (float) i);
        EXPECT_LE (x.getNumStates(), 4);
        waited = waited || x.hasWaitingChange();
    }
    EXPECT_TRUE (waited);

    for (int i = 0; i < 40; ++i)
        out.push_back (run (x, 1)[0]);

    EXPECT_EQ (out.back(), 12.0f); // the last change is heard in the end
    EXPECT_FALSE (x.hasWaitingChange());
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_GE (out[i], out[i - 1]) << "levels only rise, so the output must too (sample " << i << ")";
}

TEST (StateCrossfader, BlockLongerThanPreparedFallsBackToTheNewestState)
{
    Crossfader x;
    push (x, 0.0f);
    x.prepare (spec);
    run (x, 1);
    push (x, 1.0f);
    const auto out = run (x, 200); // prepared for 64
    EXPECT_EQ (out.front(), 1.0f);
    EXPECT_EQ (x.getNumStates(), 1);
}
