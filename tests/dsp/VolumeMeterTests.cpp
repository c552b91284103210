/*
 * Plays short blocks of known samples into a level meter or gain reduction meter and compares the
 * levels, positions and parameters it reports with values worked out by hand. Most tests take a
 * linear-scale meter from one helper, set its timing or calculation mode by parameter ID, push
 * samples through processBlock and read the result per channel with getLevel. Level state carries
 * over from block to block, so the order of the feeds within a test matters and reset marks a
 * fresh start. The later tests bring in real time and a second thread: decay once blocks stop, and
 * readings taken while the processing lock is held or in use.
 */
#include "dsp/Clock.h"
#include "dsp/DeveloperLog.h"
#include "dsp/VolumeMeter.h"

#include "ProbeProcessors.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

using kelotest::probes::setPlain;
using Meter = zufx::VolumeMeter;

namespace volumemeter
{
namespace
{
// Turns the times in the tests into sample counts: 1 ms is 48 samples and 10 ms is 480.
constexpr double sampleRate = 48000.0;

juce::RangedAudioParameter* param (Meter& meter, const char* id)
{
    auto* p = meter.findParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return p;
}

// Plays the list, repeated, as one single block, so 0.1 with a repeat of 48 is one block of 48
// samples. The right channel gets -0.5 times the left, which lets one call check both that
// channels are kept apart and that the sign is dropped.
void feed (Meter& meter, std::initializer_list<float> samples, int repeat = 1)
{
    juce::AudioBuffer<float> buffer (2, (int) samples.size() * repeat);
    int i = 0;
    for (int r = 0; r < repeat; ++r)
        for (float s : samples)
        {
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, -0.5f * s);
            ++i;
        }
    // The copy has to be taken before processBlock, which works in place. The comparison below is
    // by bytes because a NaN never equals itself, and the RMS test feeds NaN through here.
    const juce::AudioBuffer<float> copy (buffer);
    juce::MidiBuffer midi;
    meter.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            ASSERT_EQ (0, std::memcmp (buffer.getReadPointer (ch, k), copy.getReadPointer (ch, k), sizeof (float)))
                << "audio passes unchanged";
}

/** A level meter whose position is its level: linear scale from 0 to 1. */
std::unique_ptr<Meter> makeLinearMeter()
{
    // The table is empty because the linear scale needs none. With the range 0 to 1, a level of
    // 0.5 also sits at position 0.5. Attack, hold and release stay at their defaults of 0, 100 and
    // 100 ms until a test changes them.
    auto meter = std::make_unique<Meter> (Meter::levelMeter, Meter::ScaleTable{});
    setPlain (param (*meter, "scaleMode"), (float) Meter::linearScale);
    setPlain (param (*meter, "min"), 0.0f);
    setPlain (param (*meter, "max"), 1.0f);
    meter->prepareToPlay (sampleRate, 512);
    return meter;
}
} // namespace

TEST (VolumeMeter, ParametersAreTheStoredOnes)
{
    Meter level (Meter::levelMeter, {});
    Meter reduction (Meter::gainReductionMeter, Meter::gainReductionScaleTable());

    // IDs, names and defaults run in parallel, and the index is also the parameter's place in
    // getParameters(). Adding or moving a parameter means changing all four tables together.
    const char* ids[] = {"show6dB", "calcMode", "rmsWindow", "scaleMode", "min", "max", "skew", "attack", "hold", "release"};
    const char* names[] = {"Show markers (testing only)", "Calculation", "RMS Window Size", "Scale", "Minimum Value",
                           "Maximum Value", "Skew", "Attack", "Hold", "Release"};
    // Levels are stored as linear gain: 0.0031622776 is -50 dB, and 251.1887 in the other table is
    // 48 dB.
    const float levelDefaults[] = {1.0f, 0.0f, 10.0f, 1.0f, 0.0031622776f, 1.0f, 1.0f, 0.0f, 100.0f, 100.0f};
    const float reductionDefaults[] = {1.0f, 0.0f, 10.0f, 2.0f, 1.0f, 251.1887f, 1.0f, 0.0f, 100.0f, 100.0f};

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (ids[i]);
        for (auto* meter : {&level, &reduction})
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (meter->getParameters()[i]);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getParameterID(), ids[i]);
            EXPECT_EQ (p->getName (100), names[i]);
            const float expected = meter == &level ? levelDefaults[i] : reductionDefaults[i];
            // The tolerance is relative for large values and absolute near zero: 251.1887 may be
            // off by about 0.025, while a default of 0 must agree within 0.000001.
            EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), expected, std::max (1.0e-6f, expected * 1.0e-4f));
        }
    }

    // The custom scale is offered only by the meter that was given a scale table.
    EXPECT_EQ (param (level, "scaleMode")->getAllValueStrings(), (juce::StringArray{"Linear", "Decibel"}));
    EXPECT_EQ (param (reduction, "scaleMode")->getAllValueStrings(),
               (juce::StringArray{"Linear", "Decibel", "Custom (match graphics asset)"}));
    // The upper ends are 24 dB for the level meter and 100 dB for the reduction meter, again as
    // linear gain.
    EXPECT_NEAR (param (level, "max")->getNormalisableRange().end, 15.848933f, 1.0e-4f);
    EXPECT_NEAR (param (reduction, "max")->getNormalisableRange().end, 100000.0f, 1.0e-1f);
    // Position 0.5 pins the curve of each control, not just its ends: the middle of the RMS window
    // and attack ranges must fall on 100 ms.
    EXPECT_NEAR (param (level, "rmsWindow")->convertFrom0to1 (0.5f), 100.0f, 0.01f);
    EXPECT_NEAR (param (level, "skew")->convertFrom0to1 (0.5f), 1.0f, 1.0e-4f);
    EXPECT_NEAR (param (level, "attack")->convertFrom0to1 (0.5f), 100.0f, 0.01f);
    EXPECT_EQ (param (level, "hold")->getCurrentValueAsText(), "100.000");
    EXPECT_EQ (param (level, "rmsWindow")->getCurrentValueAsText(), "10.00");
    EXPECT_EQ (param (level, "rmsWindow")->getLabel(), "ms");
    // The stored value is a gain, but its text is in decibels.
    EXPECT_EQ (param (level, "min")->getCurrentValueAsText(), "-50.00");
}

TEST (VolumeMeter, PeakAttackHoldAndRelease)
{
    auto meter = makeLinearMeter();
    setPlain (param (*meter, "hold"), 1.0f); // 48 samples
    setPlain (param (*meter, "release"), 0.0f);

    feed (*meter, {0.5f});
    EXPECT_FLOAT_EQ (meter->getLevel (0), 0.5f) << "attack 0 takes the peak at once";
    // The right channel held -0.25, and the meter reports its magnitude.
    EXPECT_FLOAT_EQ (meter->getLevel (1), 0.25f);
    // These 48 samples use up the 1 ms hold exactly, so the old peak must still stand after the
    // last of them and give way on the very next sample.
    feed (*meter, {0.1f}, 48);
    EXPECT_FLOAT_EQ (meter->getLevel (0), 0.5f) << "held";
    feed (*meter, {0.1f});
    EXPECT_FLOAT_EQ (meter->getLevel (0), 0.1f) << "release 0 drops to the input once the hold is over";

    // A 10 ms release halves the distance every 480 samples.
    setPlain (param (*meter, "release"), 10.0f);
    feed (*meter, {0.9f});
    // Attack is still 0, so 0.9 was taken at once. After 48 held samples, 480 released ones halve
    // the distance to the input from 0.8 to 0.4, which ends at 0.5.
    feed (*meter, {0.1f}, 48 + 480);
    EXPECT_NEAR (meter->getLevel (0), 0.1f + 0.4f, 1.0e-4f);

    // A 10 ms attack closes half the gap in 480 samples.
    meter->reset();
    // Reset has put the level back to 0, so the gap to 0.8 is the full 0.8 and half of it remains
    // after 480 samples.
    setPlain (param (*meter, "attack"), 10.0f);
    feed (*meter, {0.8f}, 480);
    EXPECT_NEAR (meter->getLevel (0), 0.4f, 1.0e-4f);
}

TEST (VolumeMeter, EachChannelFollowsItsOwnSamplesWhetherTheyMatchTheOtherOrNot)
{
    // A stereo meter against two meters fed one channel each, block by block:
    // the right channel equal to the left, unequal in a single sample at either
    // end of a block, then equal again from a state of its own.
    std::unique_ptr<Meter> meters[3]; // stereo, left alone, right alone
    for (auto& meter : meters)
    {
        meter = makeLinearMeter();
        // None of the times is zero, so each block's result depends on the state left by the one
        // before. The hold lasts 48 samples, well short of the 256 in a block, so the release is
        // reached too.
        setPlain (param (*meter, "attack"), 1.0f);
        setPlain (param (*meter, "hold"), 1.0f);
        setPlain (param (*meter, "release"), 5.0f);
    }

    struct Block
    {
        // Index of the one right-channel sample that is replaced by rightValue.
        int differingSample; // -1: none
        float rightValue;
    };
    // Sample 255 is the last of its block and sample 0 the first. After the 0.9 the right channel
    // has its own history, so the equal blocks that follow start from unequal states.
    const Block blocks[] = {{-1, 0.0f}, {-1, 0.0f}, {255, 0.9f}, {-1, 0.0f}, {0, 0.01f}, {-1, 0.0f}, {-1, 0.0f}};

    juce::Random random (9);
    juce::MidiBuffer midi;
    for (size_t b = 0; b < std::size (blocks); ++b)
    {
        SCOPED_TRACE (b);
        juce::AudioBuffer<float> stereo (2, 256);
        // Even blocks swing within 0.5 of zero and odd ones within 0.1, so the level has to rise
        // and fall in turn.
        for (int i = 0; i < 256; ++i)
            stereo.setSample (0, i, (random.nextFloat() - 0.5f) * (b % 2 == 0 ? 1.0f : 0.2f));
        stereo.copyFrom (1, 0, stereo, 0, 0, 256);
        if (blocks[b].differingSample >= 0)
            stereo.setSample (1, blocks[b].differingSample, blocks[b].rightValue);

        juce::AudioBuffer<float> left (1, 256), right (1, 256);
        left.copyFrom (0, 0, stereo, 0, 0, 256);
        right.copyFrom (0, 0, stereo, 1, 0, 256);
        meters[0]->processBlock (stereo, midi);
        meters[1]->processBlock (left, midi);
        meters[2]->processBlock (right, midi);

        // Compared exactly, without a tolerance: any shorter path for matching channels must give
        // the same bits and leave the same state as handling each channel alone.
        EXPECT_EQ (meters[0]->getLevel (0), meters[1]->getLevel (0));
        EXPECT_EQ (meters[0]->getLevel (1), meters[2]->getLevel (0));
    }
}

TEST (VolumeMeter, RmsFollowsTheWindowAndSurvivesAnEmptyWindow)
{
    auto meter = makeLinearMeter();
    setPlain (param (*meter, "calcMode"), (float) Meter::rmsMode);
    // With hold and release at 0, and attack at its default of 0, the reported level is the RMS
    // value itself with no smoothing on top.
    setPlain (param (*meter, "hold"), 0.0f);
    setPlain (param (*meter, "release"), 0.0f);

    // 1 kHz: the 10 ms window holds whole periods.
    juce::AudioBuffer<float> buffer (2, 4800);
    for (int i = 0; i < 4800; ++i)
        buffer.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate)),
            buffer.setSample (1, i, 0.5f);
    juce::MidiBuffer midi;
    meter->processBlock (buffer, midi);
    // The window of 480 samples covers ten periods of 48 samples, so a full-scale sine reads the
    // square root of 0.5, wherever the window ends. The constant 0.5 on the right has an RMS equal
    // to itself.
    EXPECT_NEAR (meter->getLevel (0), std::sqrt (0.5f), 1.0e-4f);
    EXPECT_NEAR (meter->getLevel (1), 0.5f, 1.0e-6f);

    // Non-finite input counts as silence.
    feed (*meter, {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}, 240);
    EXPECT_NEAR (meter->getLevel (0), 0.0f, 1.0e-4f);

    // 0.1 ms at 4 kHz rounds to no sample at all; the window keeps one.
    setPlain (param (*meter, "rmsWindow"), 0.1f);
    // The window length depends on the sample rate, and 0.1 ms at 4000 Hz is 0.4 of a sample.
    meter->prepareToPlay (4000.0, 64);
    feed (*meter, {0.3f, -0.6f});
    // Only the last sample is in the window, so the level is 0.6. Averaging both would give about
    // 0.474.
    EXPECT_FLOAT_EQ (meter->getLevel (0), 0.6f);
    EXPECT_FALSE (std::isnan (meter->getLevel (1)));

    // A meter that was never prepared must still give a number when a block arrives.
    Meter unprepared (Meter::levelMeter, {});
    setPlain (param (unprepared, "calcMode"), (float) Meter::rmsMode);
    feed (unprepared, {0.5f}, 100);
    EXPECT_FALSE (std::isnan (unprepared.getLevel (0)));
}

TEST (VolumeMeter, RmsRefreshesItsRunningSumEveryMillionPushes)
{
    auto meter = makeLinearMeter();
    setPlain (param (*meter, "calcMode"), (float) Meter::rmsMode);
    setPlain (param (*meter, "release"), 0.0f);
    setPlain (param (*meter, "hold"), 0.0f);

    // The refresh is logged on the message thread, to standard error, never to standard output.
    ASSERT_TRUE (zufx::DeveloperLog::isOn()) << "the tests' registration sets KELO_LOG";
    // Ten blocks of 100001 samples come to 1000010 pushes per channel, just past one million, so
    // each channel refreshes once.
    juce::AudioBuffer<float> buffer (2, 100001);
    juce::MidiBuffer midi;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i)
    {
        kelotest::fillSine (buffer, sampleRate, 1000.0, 0.5f, i * buffer.getNumSamples());
        meter->processBlock (buffer, midi);
    }
    // Standard error is read once before the message thread's work is run and once after, which
    // shows that processBlock only raised the work and wrote nothing itself. The capture of
    // standard output spans both parts.
    const auto beforeMessageThread = juce::String (testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    zufx::MessageThreadFlags::runRaisedWork();
    const auto logged = juce::String (testing::internal::GetCapturedStderr());
    EXPECT_EQ (juce::String (testing::internal::GetCapturedStdout()), "");
    EXPECT_EQ (beforeMessageThread, "");
    EXPECT_TRUE (logged.startsWith ("Refreshed RMS with error ")) << logged;
    EXPECT_EQ (juce::StringArray::fromLines (logged.trim()).size(), 2) << "one line per channel";
    EXPECT_NEAR (meter->getLevel (0), 0.5f * std::sqrt (0.5f), 1.0e-3f);
}

TEST (VolumeMeter, PositionsFollowScaleRangeSkewAndTable)
{
    Meter level (Meter::levelMeter, {});
    level.prepareToPlay (sampleRate, 64);
    // Decibel scale, -50..0 dB.
    EXPECT_NEAR (level.levelToPosition (1.0f), 1.0f, 1.0e-6f);
    // A gain of 0.5 is -6.0206 dB, which lies 43.9794 dB above the bottom of a 50 dB range, at
    // about 0.88.
    EXPECT_NEAR (level.levelToPosition (0.5f), (50.0f - 6.0206f) / 50.0f, 1.0e-4f);
    // Zero has no finite decibel value and must land on the bottom. The next line goes about 12 dB
    // over the top and must stop at 1.
    EXPECT_EQ (level.levelToPosition (0.0f), 0.0f);
    EXPECT_EQ (level.levelToPosition (4.0f), 1.0f);
    setPlain (param (level, "skew"), 2.0f);
    // Skew is an exponent on the position: 0.88 squared is about 0.77.
    EXPECT_NEAR (level.levelToPosition (0.5f), std::pow ((50.0f - 6.0206f) / 50.0f, 2.0f), 1.0e-4f);

    Meter reduction (Meter::gainReductionMeter, Meter::gainReductionScaleTable());
    reduction.prepareToPlay (sampleRate, 64);
    // Factors of gain reduction and their places on the custom scale. A factor of 2 is 6.0206 dB,
    // slightly past the 0.4 mark at 6 dB, where the scale climbs 0.2 per 6 dB. Factors below 1
    // stay at 0, and those past 251.1887 stay at 1.
    const std::pair<float, float> table[] = {
        {1.0f, 0.0f},
        {0.5f, 0.0f},
        {2.0f, 0.4f + 0.2f * 0.0206f / 6.0f},
        {std::pow (10.0f, 18.0f / 20.0f), 0.7f},
        {251.1887f, 1.0f},
        {10000.0f, 1.0f},
    };
    for (const auto& [factor, position] : table)
        EXPECT_NEAR (reduction.levelToPosition (factor), position, 1.0e-4f) << factor;

    // An empty range is flagged and shows nothing.
    setPlain (param (level, "min"), 2.0f);
    EXPECT_TRUE (level.isRangeInvalid());
    EXPECT_EQ (level.levelToPosition (0.5f), 0.0f);
    setPlain (param (level, "min"), 0.01f);
    EXPECT_FALSE (level.isRangeInvalid());
}

TEST (VolumeMeter, ModeAndWindowChangesClearTheMeterOthersDoNot)
{
    auto meter = makeLinearMeter();
    // Reads the level just before and just after one parameter is set, with no block in between,
    // so any drop comes from the parameter change. The assertion on the first reading keeps a
    // level of 0 from passing as cleared, and the reset gives the next call a clean start.
    const auto expectKept = [&] (const char* id, float value, bool cleared)
    {
        feed (*meter, {0.5f}, 16);
        const float before = meter->getLevel (0);
        ASSERT_GT (before, 0.0f);
        setPlain (param (*meter, id), value);
        EXPECT_FLOAT_EQ (meter->getLevel (0), cleared ? 0.0f : before) << id;
        meter->reset();
    };
    expectKept ("attack", 5.0f, false);
    expectKept ("hold", 50.0f, false);
    expectKept ("release", 50.0f, false);
    expectKept ("skew", 1.0f, false);
    expectKept ("max", 1.0f, false);
    expectKept ("calcMode", 0.0f, false); // unchanged index
    // This leaves the meter in RMS mode, which the window change after it relies on.
    expectKept ("calcMode", 1.0f, true);
    expectKept ("rmsWindow", 20.0f, true);
}

TEST (VolumeMeter, ReportedPositionDecaysAtTheReleaseRateOnceBlocksStop)
{
    auto meter = makeLinearMeter();
    setPlain (param (*meter, "release"), 500.0f);
    setPlain (param (*meter, "hold"), 0.0f);

    // It falls from 100 ms after the last block, halving every 500 ms. A reading lies between
    // what the times taken around the block and around the reading allow, however late it comes.
    const auto expectedAfter = [] (double ms)
    { return 0.8f * (float) std::pow (0.5, std::max (0.0, ms - 100.0) / 500.0); };
    // The block is processed somewhere between this time and the one taken after the feed, so the
    // pair brackets the moment from which the meter counts.
    const double before = zufx::Clock::milliseconds();
    feed (*meter, {0.8f});
    const double fed = zufx::Clock::milliseconds();
    const float first = meter->getLevel (0);
    const double firstAfter = zufx::Clock::milliseconds();
    EXPECT_LT (first, 0.8f + 1.0e-4f);
    EXPECT_GT (first, expectedAfter (firstAfter - before + 2.0) - 1.0e-4f) << "no decay within 100 ms of a block";

    std::this_thread::sleep_for (std::chrono::milliseconds (250));
    const double asked = zufx::Clock::milliseconds();
    const float level = meter->getLevel (0);
    const double after = zufx::Clock::milliseconds();

    // The shortest possible wait gives the highest level allowed, and the longest possible wait
    // gives the lowest. Each is widened by 2 ms, and a sleep that overruns moves both bounds with
    // it.
    EXPECT_LT (level, expectedAfter (asked - fed - 2.0) + 1.0e-4f);
    EXPECT_GT (level, expectedAfter (after - before + 2.0) - 1.0e-4f);
    // At least 250 ms have passed, so the decay must have begun. The bounds alone would not say so
    // as plainly.
    EXPECT_LT (level, 0.8f);
}

TEST (VolumeMeter, ReadersTakeNoLockTheAudioThreadTakes)
{
    auto meter = makeLinearMeter();
    feed (*meter, {0.25f});

    // The processing lock held elsewhere, as by a block in progress: every reading returns.
    std::promise<void> held, release;
    std::thread audio ([&]
                       {
                           const juce::ScopedLock sl (meter->getMutex());
                           held.set_value();
                           release.get_future().wait(); });
    // The reading may start only once the other thread really has the lock, or the test would
    // prove nothing.
    held.get_future().wait();
    // The async policy forces a thread of its own. A deferred call would not run during the timed
    // wait and would never be ready.
    auto reading = std::async (std::launch::async, [&]
                               { return meter->getLevel (0) + meter->levelToPosition (0.5f) + (meter->isRangeInvalid() ? 1.0f : 0.0f); });
    const bool returned = reading.wait_for (std::chrono::milliseconds (kelotest::generousWaitMs)) == std::future_status::ready;
    // The lock is released and the thread joined before the assertion, because a failed assertion
    // leaves the test at once, and destroying a thread that is still joinable ends the program.
    release.set_value();
    audio.join();
    ASSERT_TRUE (returned) << "a reader waited for the processing lock";
    EXPECT_FLOAT_EQ (reading.get(), 0.25f + 0.5f);
}

TEST (VolumeMeter, AudioThreadNeverFindsTheLockTakenWhileReadersPoll)
{
    auto meter = makeLinearMeter();
    constexpr int numBlocks = 3000;
    std::atomic<bool> done{false};
    // A plain int is enough: the audio thread alone writes it, and it is read here only after the
    // join.
    int busy = 0;

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 64);
                           juce::MidiBuffer midi;
                           for (int i = 0; i < numBlocks; ++i)
                           {
                               buffer.clear();
                               // The left peak moves through the block and takes values from 0 to
                               // 6/7, so the published level keeps changing under the readers.
                               buffer.setSample (0, i % 64, (float) (i % 7) / 7.0f);
                               buffer.setSample (1, i % 64, 0.5f);
                               // A try first: had a reader held the lock, the block would have waited.
                               if (!meter->getMutex().tryEnter())
                                   ++busy;
                               else
                                   meter->getMutex().exit();
                               meter->processBlock (buffer, midi);
                           }
                           done = true; });

    // Adding the readings up lets one check at the end catch a NaN or an infinity in any of them.
    float sum = 0.0f;
    while (!done)
        for (int ch = 0; ch < 2; ++ch)
            sum += meter->getLevel (ch) + (meter->isRangeInvalid() ? 1.0f : 0.0f);
    audio.join();

    EXPECT_EQ (busy, 0);
    EXPECT_TRUE (std::isfinite (sum));
    // Each block carries a 0.5 on the right and lasts about 1.3 ms, far less than the 100 ms hold,
    // so the level never leaves 0.5.
    EXPECT_FLOAT_EQ (meter->getLevel (1), 0.5f);
}
} // namespace volumemeter
