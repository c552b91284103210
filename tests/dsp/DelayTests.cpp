/*
 * Tests a stereo feedback delay whose output holds only the echoes. The delay time comes from the
 * host tempo, a custom tempo or milliseconds, is scaled by a multiplier and is kept between one
 * sample and just under 25 s. Most tests bypass the two feedback filters so that echoes are exact
 * powers of the feedback gain and can be compared as index and value pairs. Others cover
 * filtering, ping-pong, resetting in pieces, clicks, and a line that grows when a longer time is
 * needed. Settings normally go in before prepareToPlay, and later ones act as live changes.
 */
#include "dsp/Delay.h"

#include "SignalMeasure.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <fenv.h>
#include <limits>

using zufx::Delay;
using namespace signalmeasure;

namespace delay
{
namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512;

/** A delay with its feedback filters switched off (bypassed), so echoes are exact copies. */
std::unique_ptr<Delay> makeDelay (const std::vector<std::pair<const char*, float>>& settings = {}, bool filtersOn = false)
{
    auto delay = std::make_unique<Delay>();
    if (!filtersOn)
    {
        set (delay->getHighPassFilter(), "bypass", 1.0f);
        set (delay->getLowPassFilter(), "bypass", 1.0f);
    }
    // Settings are applied in order, so a later entry overrides an earlier one with the same id.
    // The click test relies on this when it appends its own starting value.
    for (auto& [id, value] : settings)
        set (*delay, id, value);
    delay->prepareToPlay (fs, block);
    return delay;
}

juce::AudioBuffer<float> impulse (int length, int at = 0, bool rightToo = true)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    b.setSample (0, at, 1.0f);
    if (rightToo)
        b.setSample (1, at, 1.0f);
    return b;
}

/** The non-zero samples of a channel as (index, value). */
std::vector<std::pair<int, float>> echoes (const juce::AudioBuffer<float>& b, int channel)
{
    std::vector<std::pair<int, float>> result;
    // Values up to 1e-6 are dropped as residue. What remains is mostly compared exactly, which
    // works because powers of 0.5 and 0.25 have exact float values.
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 1e-6f)
            result.emplace_back (i, b.getSample (channel, i));
    return result;
}

using Echoes = std::vector<std::pair<int, float>>;
} // namespace

TEST (Delay, ParametersInOrder)
{
    Delay delay;
    expectParameterTable (delay, {
                                     {"paramBypass", "Bypass", 0.0f, "Off"},
                                     {"delayTime", "Delay Time", 4.0f, "4.000"},
                                     {"delayTimeBPM", "Delay Time Custom BPM", 120.0f, "120.000"},
                                     {"delayTimeMS", "Delay Time (ms)", 500.0f, "500.000"},
                                     {"delayTimeMode", "Delay Time Mode", 0.0f, "Host Sync"},
                                     {"delayTimeMultiplier", "Delay Time Multiplier", 1.0f, "100.00"},
                                     {"feedback", "Feedback", 0.5f, "0.500"},
                                     {"pingPong", "Ping Pong", 0.0f, "Off"},
                                     {"rightGain", "Right channel gain adjustment", 1.0f, "0.00"},
                                 },
                          1e-4f);
    // The text is in percent, so "25" means a factor of 0.25. The middle of the range is 1, and
    // the right gain likewise has its neutral value of 0 dB in the middle.
    auto& multiplier = parameter (delay, "delayTimeMultiplier");
    EXPECT_NEAR (multiplier.convertFrom0to1 (multiplier.getValueForText ("25")), 0.25f, 1e-5f);
    EXPECT_NEAR (multiplier.convertFrom0to1 (0.5f), 1.0f, 1e-5f);
    auto& rightGain = parameter (delay, "rightGain");
    EXPECT_NEAR (rightGain.convertFrom0to1 (0.5f), 1.0f, 1e-5f);
    EXPECT_EQ (rightGain.getText (0.0f, 100), "-12.00");

    delay.setName ("delay");
    auto children = delay.getChildren();
    ASSERT_EQ (children.size(), 2);
    EXPECT_EQ (children[0]->getName(), "delay.hpf");
    EXPECT_EQ (children[1]->getName(), "delay.lpf");
    EXPECT_EQ (delay.getHighPassFilter().getSelectedType(), (int) zufx::IIRFilter::highPassButterworth);
    EXPECT_EQ (delay.getLowPassFilter().getSelectedType(), (int) zufx::IIRFilter::lowPassButterworth);
}

TEST (Delay, DelayTimeFollowsModeTempoAndMultiplier)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        double hostTempo;
        float expected;
    };
    // Synced times count sixteenths: 4 at 120 BPM last 0.5 s, or 24000 samples, and at 100 BPM 0.6
    // s, or 28800. The custom 60 BPM wins over a host at 100. In the last case 32 sixteenths at 10
    // BPM last 48 s, times 4 is 192 s, which is held at 25 · 48000 - 1 = 1199999 samples.
    const Case cases[] = {
        {"defaults: 4/16 at 120 BPM", {}, 0.0, 24000.0f},
        {"multiplier 0.25", {{"delayTimeMultiplier", 0.25f}}, 0.0, 6000.0f},
        {"host tempo 100", {}, 100.0, 28800.0f},
        {"custom 60 BPM", {{"delayTimeMode", 1.0f}, {"delayTimeBPM", 60.0f}}, 100.0, 48000.0f},
        {"ms 250", {{"delayTimeMode", 2.0f}, {"delayTimeMS", 250.0f}}, 0.0, 12000.0f},
        {"ms 0 is one sample", {{"delayTimeMode", 2.0f}, {"delayTimeMS", 0.0f}}, 0.0, 1.0f},
        {"held at 25 s", {{"delayTimeMode", 1.0f}, {"delayTimeBPM", 10.0f}, {"delayTime", 32.0f}, {"delayTimeMultiplier", 4.0f}}, 0.0, 1199999.0f},
    };
    for (const auto& c : cases)
    {
        auto delay = makeDelay (c.settings);
        // A tempo of 0 in the table means that no position is handed over, and the synced time
        // then runs at 120 BPM.
        if (c.hostTempo > 0.0)
        {
            juce::AudioPlayHead::PositionInfo position;
            position.setBpm (c.hostTempo);
            delay->setPositionInfo (position);
        }
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        process (*delay, buffer, block);
        EXPECT_FLOAT_EQ (delay->getDelayInSamples(), c.expected) << c.name;
    }
}

// Whatever tempo a host reports, the synced time stays within the line: one
// sample at the fastest, the longest delay at the slowest, for the shortest and
// the longest time; the echo of a click lands there.
TEST (Delay, AnyHostTempoKeepsTheSyncedTimeWithinTheLine)
{
    constexpr float longest = 25.0f * (float) fs - 1.0f;
    const struct
    {
        double bpm;
        float expected;
    } cases[] = {
        {std::numeric_limits<double>::denorm_min(), longest},
        {1.0e-30, longest},
        {0.001, longest},
        {1.0e9, 1.0f},
        {(double) std::numeric_limits<float>::max(), 1.0f},
        {std::numeric_limits<double>::max(), 1.0f},
    };
    // Both settings must hit the same limit. At 1e9 BPM even 32 sixteenths times 4 last just 0.09
    // samples, which is raised to 1. At 0.001 BPM even 2/3 of a sixteenth times 0.25 lasts 2500 s,
    // far above the longest delay.
    const std::vector<std::pair<const char*, float>> times[] = {
        {{"delayTime", 2.0f / 3.0f}, {"delayTimeMultiplier", 0.25f}},
        {{"delayTime", 32.0f}, {"delayTimeMultiplier", 4.0f}},
    };
    // With floating-point traps on: a tempo that reached the arithmetic unclamped would
    // overflow to infinity on its way to the samples (undefined in the conversions after it)
    // and end the test with SIGFPE, instead of landing on the same samples by chance.
    const auto playedAt = [] (Delay& delay, double bpm, juce::AudioBuffer<float>& buffer)
    {
        constexpr int traps = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;
        // Flags left by earlier arithmetic are cleared before trapping starts, so that they cannot
        // count against this run. feenableexcept and fedisableexcept are GNU extensions, not
        // standard C++.
        std::feclearexcept (FE_ALL_EXCEPT);
        feenableexcept (traps);
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (bpm);
        delay.setPositionInfo (position);
        process (delay, buffer, block);
        // Traps go off again before any expectation is evaluated, so the test framework and later
        // tests run with the usual floating-point behaviour.
        fedisableexcept (traps);
    };
    for (const auto& c : cases)
        for (const auto& settings : times)
        {
            auto delay = makeDelay (settings);
            juce::AudioBuffer<float> buffer (2, block);
            buffer.clear();
            playedAt (*delay, c.bpm, buffer);
            EXPECT_EQ (delay->getDelayInSamples(), c.expected) << c.bpm << " BPM, " << settings[0].second << " sixteenths";
        }

    for (const auto& [bpm, at] : {std::pair{1.0e9, 1}, std::pair{0.001, (int) longest}})
    {
        auto delay = makeDelay();
        // The buffer reaches one block past the expected echo, which for the slow tempo means
        // 1199999 + 512 samples.
        auto buffer = impulse (at + block);
        playedAt (*delay, bpm, buffer);
        const auto heard = echoes (buffer, 0);
        ASSERT_FALSE (heard.empty()) << bpm << " BPM";
        EXPECT_EQ (heard.front(), (std::pair<int, float>{at, 0.5f})) << bpm << " BPM";
    }
}

TEST (Delay, EchoesArriveOnTimeAndTheFirstCarriesTheFeedbackGain)
{
    {
        auto delay = makeDelay();
        auto buffer = impulse (50000);
        process (*delay, buffer, block);
        // The impulse itself is absent at index 0 because the output carries no dry signal. The
        // third echo would fall at 72000, past the end of the buffer.
        EXPECT_EQ (echoes (buffer, 0), (Echoes{{24000, 0.5f}, {48000, 0.25f}}));
        EXPECT_EQ (echoes (buffer, 1), echoes (buffer, 0));
    }
    {
        auto delay = makeDelay ({{"delayTimeMode", 2.0f}, {"delayTimeMS", 0.0f}, {"feedback", 0.25f}});
        auto buffer = impulse (11, 5);
        process (*delay, buffer, block);
        // At 0 ms the delay is one sample, so the impulse at 5 returns at 6 and then on each
        // following sample, multiplied by 0.25 every time.
        EXPECT_EQ (echoes (buffer, 0), (Echoes{{6, 0.25f}, {7, 0.0625f}, {8, 0.015625f}, {9, 0.00390625f}, {10, 0.0009765625f}}));
    }
    {
        // +6.02 dB on the right channel.
        auto delay = makeDelay ({{"delayTimeMode", 2.0f}, {"delayTimeMS", 10.0f}, {"rightGain", 2.0f}});
        auto buffer = impulse (600);
        process (*delay, buffer, block);
        // 10 ms is 480 samples, and the second echo at 960 lies outside the 600. On the right, 0.5
        // times the gain of 2 gives about 1.
        EXPECT_EQ (echoes (buffer, 0), (Echoes{{480, 0.5f}}));
        ASSERT_EQ (echoes (buffer, 1).size(), 1u);
        EXPECT_NEAR (echoes (buffer, 1)[0].second, 1.0f, 1e-5f);
    }
}

TEST (Delay, AResetPreparedAPieceAtATimeLeavesTheLineAsAFullResetDoes)
{
    // 2 s of feedback in the line: far more than one piece.
    auto stepped = makeDelay ({{"feedback", 0.9f}});
    auto direct = makeDelay ({{"feedback", 0.9f}});
    for (auto* delay : {stepped.get(), direct.get()})
    {
        juce::AudioBuffer<float> tone (2, 96000);
        kelotest::fillSine (tone, fs, 440.0);
        process (*delay, tone, block);
    }

    // The count starts at 1 to include the final call, the one that returns true. More than 10
    // calls shows that the clearing is really spread out. reset() must still follow once
    // prepareReset() has reported that it is done.
    int steps = 1;
    while (!stepped->prepareReset())
        ++steps;
    EXPECT_GT (steps, 10);
    stepped->reset();
    direct->reset();

    auto a = impulse (50000), b = impulse (50000);
    process (*stepped, a, block);
    process (*direct, b, block);
    EXPECT_EQ (echoes (a, 0).size(), 2u) << "nothing left of the tone, only the impulse's echoes";
    EXPECT_EQ (echoes (a, 0), echoes (b, 0));
}

TEST (Delay, PingPongAlternatesBetweenTheChannels)
{
    auto delay = makeDelay ({{"delayTimeMode", 2.0f}, {"delayTimeMS", 100.0f}, {"pingPong", 1.0f}});
    auto buffer = impulse (4 * 4800 + 10, 0, false);
    // Only the left channel gets the impulse, so the mono input is 0.5, and times the feedback of
    // 0.5 it gives 0.25 at 4800 on the left. The right repeats it at 9600. Back on the left it is
    // multiplied by 0.5 again, giving 0.125 at 14400 and, on the right, at 19200.
    process (*delay, buffer, block);
    // The left line takes the mono input times the feedback; the right takes the left echo as it is.
    EXPECT_EQ (echoes (buffer, 0), (Echoes{{4800, 0.25f}, {14400, 0.125f}}));
    EXPECT_EQ (echoes (buffer, 1), (Echoes{{9600, 0.25f}, {19200, 0.125f}}));
}

TEST (Delay, FeedbackFiltersShapeEachEcho)
{
    struct Case
    {
        bool highPass;
        float cutoff;
        double probe;
        bool attenuates;
    };
    for (const auto& c : {Case{true, 1000.0f, 250.0, true}, Case{false, 500.0f, 2000.0, true}, Case{true, 100.0f, 1000.0, false}})
    {
        auto delay = makeDelay ({{"delayTimeMode", 2.0f}, {"delayTimeMS", 100.0f}, {"feedback", 1.0f}}, true);
        auto& active = c.highPass ? delay->getHighPassFilter() : delay->getLowPassFilter();
        auto& other = c.highPass ? delay->getLowPassFilter() : delay->getHighPassFilter();
        set (active, "cutoff", c.cutoff);
        set (other, "bypass", 1.0f);
        // Cutoff and bypass were changed after preparing, so the delay is reset with them in place
        // before the measurement begins.
        delay->reset();

        juce::AudioBuffer<float> buffer (2, 9600);
        kelotest::fillSine (buffer, fs, c.probe);
        process (*delay, buffer, block);

        juce::Array<double> expected;
        active.getMagnitudeResponse ({c.probe}, expected, false);
        // The first echo arrives at 4800 and gets 1200 samples for its filter to settle. The
        // second would arrive at 9600, where the buffer ends, so the window holds audio that went
        // through the filter exactly once.
        const int start = 4800 + 1200;
        const auto measured = sineAmplitude (buffer.getReadPointer (0) + start, wholeCycles (9600 - start, c.probe, fs), c.probe, fs);
        EXPECT_NEAR (toDecibels (measured), toDecibels (expected[0]), 0.05) << (c.highPass ? "high-pass " : "low-pass ") << c.cutoff;
        // Guards the table itself: the first two probes must be cut below half amplitude and the
        // third must not, or the comparison above would show little.
        EXPECT_EQ (expected[0] < 0.5, c.attenuates);
    }
}

TEST (Delay, FeedbackZeroLetsTheLineRunDry)
{
    auto delay = makeDelay ({{"delayTimeMode", 2.0f}, {"delayTimeMS", 100.0f}});
    juce::AudioBuffer<float> buffer (2, 24000);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    process (*delay, buffer, block, 0, 9600);
    EXPECT_GT (buffer.getMagnitude (0, 4800, 4800), 0.1f);
    // The feedback gain also scales the input on its way into the line, so 0 shuts out new audio
    // as well. The noise goes on to the end of the buffer, so the later silence is not due to a
    // silent input.
    set (*delay, "feedback", 0.0f);
    process (*delay, buffer, block, 9600, 24000 - 9600);
    // After the 10 ms ramp nothing enters; one delay later nothing comes out.
    EXPECT_EQ (buffer.getMagnitude (0, 9600 + 480 + 4800, 24000 - (9600 + 480 + 4800)), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 9600 + 480 + 4800, 24000 - (9600 + 480 + 4800)), 0.0f);
}

TEST (Delay, CustomTempoStaysWhenTheHostHasNone)
{
    auto delay = makeDelay ({{"delayTimeMode", 1.0f}, {"delayTimeBPM", 90.0f}});
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    // This block runs in custom mode, so 90 BPM is the tempo in use when the mode switches to a
    // host that reports none.
    process (*delay, buffer, block);
    set (*delay, "delayTimeMode", 0.0f);
    delay->setPositionInfo ({}); // a host without tempo
    process (*delay, buffer, block);
    EXPECT_DOUBLE_EQ (delay->getTempo(), 90.0);
    EXPECT_FLOAT_EQ (delay->getDelayInSamples(), 32000.0f); // 4/16 at 90 BPM is 2/3 s
}

TEST (Delay, UnpreparedDelayOutputsSilence)
{
    Delay delay;
    juce::AudioBuffer<float> buffer (2, 64);
    kelotest::fillSine (buffer, fs, 440.0);
    juce::MidiBuffer midi;
    // The buffer starts with a sine, so the delay has to clear it actively. Leaving the block
    // untouched would let the dry signal through.
    delay.processBlock (buffer, midi);
    EXPECT_EQ (kelotest::peak (buffer), 0.0f);
}

TEST (Delay, NoClickWhenAParameterJumps)
{
    // A full-scale 200 Hz sine with echoes of gain h, h², ... and the right
    // trim r reaches at most r / (1 - h); a smooth signal of that size steps at
    // most 2π·200/48000 times it. A switch of read positions without the fade
    // would step by the echoes' difference.
    struct Case
    {
        const char* id;
        float from, to;
    };
    const Case cases[] = {
        // Time jumps that move the echo off the sine's phase.
        {"delayTimeMS", 50.0f, 51.2f},
        {"delayTimeMS", 50.0f, 0.0f},
        {"delayTimeMultiplier", 1.0f, 0.55f},
        {"delayTimeMode", 2.0f, 0.0f},
        {"feedback", 0.2f, 0.8f},
        {"pingPong", 0.0f, 1.0f},
        {"pingPong", 1.0f, 0.0f},
        {"rightGain", 1.0f, 3.98107195f},
        {"paramBypass", 0.0f, 1.0f},
    };
    const double f = 200.0;
    const int n = 24000, jumpAt = 12000;
    for (const auto& c : cases)
    {
        // The pair under test comes last and so replaces the mode or time set before it. Moving
        // from 50 to 51.2 ms shifts the echo by about a quarter of the 5 ms period.
        auto delay = makeDelay ({{"delayTimeMode", 2.0f}, {"delayTimeMS", 50.0f}, {c.id, c.from}}, true);
        set (delay->getHighPassFilter(), "cutoff", 20.0f);
        set (delay->getLowPassFilter(), "cutoff", 20000.0f);
        delay->reset();

        juce::AudioBuffer<float> buffer (2, n);
        kelotest::fillSine (buffer, fs, f);
        process (*delay, buffer, block, 0, jumpAt);
        set (*delay, c.id, c.to);
        process (*delay, buffer, block, jumpAt, n - jumpAt);

        const auto id = juce::String (c.id);
        // The louder of the two feedback values sets the limit, as the echoes build up towards its
        // sum. With 0.5 the bound is about 0.065 per sample, and with 0.8 about 0.147.
        const auto feedback = id == "feedback" ? std::max (c.from, c.to) : 0.5f;
        const auto trim = id == "rightGain" ? c.to : 1.0f;
        const auto bound = 1.05f * (float) (juce::MathConstants<double>::twoPi * f / fs) * std::max (1.0f, trim) / (1.0f - feedback) + 0.01f;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (largestStep (buffer.getReadPointer (ch), 2400, n), bound) << c.id << " channel " << ch;
    }
}

TEST (Delay, TheLineInUseFollowsTheTempoAndGrowingItKeepsTheEchoes)
{
    // At 120 BPM the longest delay the time parameter reaches is 32 sixteenths
    // (4 s); the line in use holds just that and the Lagrange read's 3 samples, not 25 s.
    auto small = makeDelay ({{"delayTime", 4.0f}, {"feedback", 0.9f}});
    EXPECT_EQ (small->getLineLength(), (int) (4.0 * fs) + 3);

    // One that slows to 30 BPM while its echoes ring grows its line; one that
    // started with the long line hears the same throughout.
    auto large = makeDelay ({{"delayTime", 4.0f}, {"feedback", 0.9f}});
    juce::AudioPlayHead::PositionInfo slow;
    slow.setBpm (30.0);
    large->setPositionInfo (slow);
    juce::AudioBuffer<float> warm (2, block);
    warm.clear();
    juce::MidiBuffer midi;
    // One block at 30 BPM makes this line grow, since 32 sixteenths then last 16 s. The reset
    // afterwards empties the line but keeps its length, as the assertion confirms.
    large->processBlock (warm, midi);
    large->reset();
    ASSERT_GT (large->getLineLength(), 262144);

    juce::AudioPlayHead::PositionInfo normal;
    normal.setBpm (120.0);
    small->setPositionInfo (normal);
    large->setPositionInfo (normal);

    // 12 s are 576000 samples, exactly 1125 blocks of 512, so the block views below stay inside
    // the buffer.
    auto input = impulse (48000 * 12, 100);
    juce::AudioBuffer<float> a (input), b (input);
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        // Block 280 starts at sample 143360, by which time five echoes, 24000 samples apart, have
        // been heard. The slower tempo then stretches the delay to 96000 samples for both.
        if (start == block * 280) // mid-ring, with echoes in the line
            for (auto* d : {small.get(), large.get()})
                d->setPositionInfo (slow);
        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, start, block);
        juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, start, block);
        small->processBlock (blockA, midi);
        large->processBlock (blockB, midi);
    }
    // The small line began with 192003 samples, so passing this mark proves that it grew during
    // the run. The echoes must still match the other delay exactly, so growing may not lose or
    // shift stored audio.
    EXPECT_GT (small->getLineLength(), 262144);
    EXPECT_FALSE (echoes (a, 0).empty());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (echoes (a, ch), echoes (b, ch)) << "channel " << ch;
}

TEST (Delay, AnOwnersLongestRateSizesTheLineAndALongerTimeStillGrowsIt)
{
    // An owner whose longest rate is 16 sixteenths (2 s at 120 BPM) needs half the line.
    auto delay = std::make_unique<Delay>();
    set (delay->getHighPassFilter(), "bypass", 1.0f);
    set (delay->getLowPassFilter(), "bypass", 1.0f);
    set (*delay, "delayTime", 4.0f);
    delay->setLongestSyncedTime (16.0f);
    delay->prepareToPlay (fs, block);
    EXPECT_EQ (delay->getLineLength(), (int) (2.0 * fs) + 3);

    // A time past it (a stored preset, say) grows the line at the next block and echoes where it should.
    set (*delay, "delayTime", 24.0f);
    auto input = impulse (48000 * 4, 100);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> piece (input.getArrayOfWritePointers(), 2, start, block);
        delay->processBlock (piece, midi);
    }
    EXPECT_GE (delay->getLineLength(), (int) (3.0 * fs) + 3);
    const auto heard = echoes (input, 0);
    ASSERT_FALSE (heard.empty());
    EXPECT_EQ (heard.front(), (std::pair<int, float>{100 + (int) (3.0 * fs), 0.5f}));
}
} // namespace delay
