/*
 * Tests a crossover that splits a stereo input into three stereo bands within one six-channel
 * buffer: low on channels 0 and 1, mid on 2 and 3, high on 4 and 5. The input goes in on the first
 * pair, which the low band then overwrites. The tests feed impulses, sines, noise or a constant
 * and check band levels, the flatness of the sum, the gains chosen by enable and solo, and the
 * steps after a parameter jump.
 */
#include "dsp/Crossover.h"

#include "SignalMeasure.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using zufx::Crossover;
using namespace signalmeasure;

namespace crossover
{
namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512;

std::unique_ptr<Crossover> makeCrossover()
{
    auto x = std::make_unique<Crossover>();
    x->prepareToPlay (fs, block);
    return x;
}

/** Six channels of the impulse response: the input is a unit impulse on channels 0 and 1. */
juce::AudioBuffer<float> impulseResponse (Crossover& x, int length)
{
    juce::AudioBuffer<float> buffer (6, length);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    process (x, buffer, block);
    return buffer;
}

/** Runs a sine through the crossover and returns each band's level in dB, after settling. */
std::array<double, 3> bandLevels (Crossover& x, double frequency)
{
    const int n = 48000;
    juce::AudioBuffer<float> buffer (6, n);
    buffer.clear();
    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / fs));
    buffer.copyFrom (1, 0, buffer, 0, 0, n);
    process (x, buffer, block);

    // The first half second is skipped so that filters and gains settle. The rest is trimmed to
    // whole cycles: 24000 samples hold 44.15 cycles of 88.3 Hz, and the fraction would bias the
    // amplitude.
    const int start = n / 2;
    const int window = wholeCycles (n - start, frequency, fs);
    std::array<double, 3> levels{};
    for (int band = 0; band < 3; ++band)
        levels[(size_t) band] = toDecibels (sineAmplitude (buffer.getReadPointer (2 * band) + start, window, frequency, fs));
    return levels;
}
} // namespace

TEST (Crossover, ParametersBusesAndNames)
{
    Crossover x;
    expectParameterTable (x, {
                                 {"paramLowCrossoverFreq", "Low Crossover Freq", 88.3f, "88.3"},
                                 {"paramHighCrossoverFreq", "High Crossover Freq", 2500.0f, "2500.0"},
                                 {"paramSlope", "Slope", 24.0f, "24"},
                                 {"paramLowEnable", "Low Enable", 1.0f, "On"},
                                 {"paramHighEnable", "High Enable", 1.0f, "On"},
                                 {"paramSoloBand", "Solo Band", 0.0f, "None"},
                             },
                          1e-3f);
    // 632.456 is the geometric mean of 20 and 20000, the middle of a logarithmic range between
    // those two frequencies.
    EXPECT_NEAR (parameter (x, "paramLowCrossoverFreq").convertFrom0to1 (0.5f), 632.456f, 0.01f);

    EXPECT_EQ (x.getBusCount (false), 3);
    EXPECT_EQ (x.getOutputName (0), "Low band");
    EXPECT_EQ (x.getOutputName (2), "Mid band");
    EXPECT_EQ (x.getOutputName (4), "High band");

    x.setName ("crossover");
    EXPECT_EQ (x.getFilter (3).getName(), "crossover.filters[3]");

    // Each filter is a Q 0.7071 cascade of two identical sections at the default slope.
    const int types[4] = {zufx::IIRFilter::lowPass, zufx::IIRFilter::highPass, zufx::IIRFilter::lowPass, zufx::IIRFilter::highPass};
    // Filters 0 and 1 follow the low crossover frequency, 2 and 3 the high one. Filter 0 shapes
    // the low band, 1 and 2 the mid band, and 3 the high band, hence the alternating types.
    for (int i = 0; i < 4; ++i)
    {
        auto& f = x.getFilter (i);
        EXPECT_EQ (f.getSelectedType(), types[i]);
        EXPECT_FLOAT_EQ (f.getQParameter()->get(), 0.70710677f);
        EXPECT_EQ (f.getNewestDesign().numSections, 2);
        EXPECT_EQ (f.findParameter ("display"), nullptr);
        EXPECT_FLOAT_EQ (f.getCutoffParameter()->getNormalisableRange().end, 24000.0f);
    }
    EXPECT_NEAR (x.getFilter (0).getCutoffParameter()->get(), 88.3f, 1e-3f);
    EXPECT_NEAR (x.getFilter (3).getCutoffParameter()->get(), 2500.0f, 1e-2f);
}

TEST (Crossover, EachBandIsMinus6dBAtItsCrossoverFrequency)
{
    // A section with Q 0.7071 is 3.01 dB down at its cutoff, so two in cascade give -6.02 dB,
    // which is half the amplitude. Two neighbouring bands at half amplitude and in phase add up to
    // the full signal.
    auto x = makeCrossover();
    const auto low = bandLevels (*x, 88.3);
    EXPECT_NEAR (low[0], -6.0206, 0.02);
    EXPECT_NEAR (low[1], -6.0206, 0.02); // the mid band's low-pass at 2.5 kHz costs nothing here
    const auto high = bandLevels (*x, 2500.0);
    EXPECT_NEAR (high[1], -6.0206, 0.03);
    EXPECT_NEAR (high[2], -6.0206, 0.02);
}

TEST (Crossover, BandsSumFlatFrom20HzTo20kHz)
{
    auto x = makeCrossover();
    const int n = 65536;
    auto ir = impulseResponse (*x, n);
    // The bands are added as samples before the magnitude is taken, so their phases count. Adding
    // three magnitudes instead would hide a cancellation around a crossover frequency.
    std::vector<float> sum ((size_t) n);
    for (int i = 0; i < n; ++i)
        sum[(size_t) i] = ir.getSample (0, i) + ir.getSample (2, i) + ir.getSample (4, i);

    double worst = 0.0;
    for (auto f : logFrequencies (20.0, 20000.0, 61))
        worst = std::max (worst, std::abs (toDecibels (responseMagnitude (sum.data(), n, f, fs))));
    EXPECT_LT (worst, 0.015);
}

TEST (Crossover, EnableAndSoloSetTheBandGains)
{
    struct Case
    {
        bool lowEnable, highEnable;
        int solo;
        std::array<float, 3> gains;
    };
    // Solo mutes the other bands but does not revive a disabled one: low solo with low disabled
    // leaves three gains of 0. The mid band has no enable switch, so without solo its gain stays
    // 1.
    const Case cases[] = {
        {true, true, Crossover::soloNone, {1, 1, 1}},
        {false, true, Crossover::soloNone, {0, 1, 1}},
        {true, false, Crossover::soloNone, {1, 1, 0}},
        {false, false, Crossover::soloMid, {0, 1, 0}},
        {true, true, Crossover::soloLow, {1, 0, 0}},
        {false, true, Crossover::soloLow, {0, 0, 0}},
        {true, true, Crossover::soloMid, {0, 1, 0}},
        {true, false, Crossover::soloHigh, {0, 0, 0}},
        {true, true, Crossover::soloHigh, {0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        auto x = makeCrossover();
        set (*x, "paramLowEnable", c.lowEnable ? 1.0f : 0.0f);
        set (*x, "paramHighEnable", c.highEnable ? 1.0f : 0.0f);
        set (*x, "paramSoloBand", (float) c.solo);

        // After the 10 ms ramps, a silent band outputs nothing and a live one carries signal.
        juce::AudioBuffer<float> buffer (6, 4800);
        buffer.clear();
        // Noise puts energy into all three bands at once, and the fixed seed makes the run
        // repeatable.
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        process (*x, buffer, block);

        for (int band = 0; band < 3; ++band)
        {
            EXPECT_EQ (x->getBandTarget (band), c.gains[(size_t) band]) << "case solo " << c.solo << " band " << band;
            // Measuring starts at sample 480, which is 10 ms at 48 kHz. From there a muted band
            // must be exactly 0, so its gain has to land on the target and not merely approach it.
            const auto level = buffer.getMagnitude (2 * band, 480, 4800 - 480);
            if (c.gains[(size_t) band] == 0.0f)
                EXPECT_EQ (level, 0.0f) << "band " << band;
            else
                EXPECT_GT (level, 0.01f) << "band " << band;
        }
        // Disabling an outer band also bypasses the mid band's filter on that side, which is how
        // the mid band takes over the range. Solo leaves these bypasses alone.
        EXPECT_EQ (x->getFilter (1).getBypassParameter()->get(), !c.lowEnable);
        EXPECT_EQ (x->getFilter (2).getBypassParameter()->get(), !c.highEnable);
    }
}

TEST (Crossover, DisabledOuterBandsHandTheirRangeToTheMidBand)
{
    auto x = makeCrossover();
    set (*x, "paramLowEnable", 0.0f);
    set (*x, "paramHighEnable", 0.0f);
    // With its high-pass still active, the mid band would be about 44 dB down at 25 Hz, so a level
    // near 0 dB shows that the filter is really out of the path.
    const auto atLow = bandLevels (*x, 25.0);
    const auto atHigh = bandLevels (*x, 15000.0);
    EXPECT_NEAR (atLow[1], 0.0, 0.05);
    EXPECT_NEAR (atHigh[1], 0.0, 0.05);
    EXPECT_LT (atLow[0], -90.0);
    EXPECT_LT (atHigh[2], -90.0);
}

TEST (Crossover, CutoffWrittenWithItsOwnValueDoesNotReachTheFilter)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    } counter;

    auto x = makeCrossover();
    x->getFilter (0).getCutoffParameter()->addListener (&counter);
    // Writing back the exact value the filter holds must not notify its listeners. The change to
    // 120 Hz must then arrive once, and without a block being processed in between.
    set (*x, "paramLowCrossoverFreq", x->getFilter (0).getCutoffParameter()->get());
    EXPECT_EQ (counter.count, 0);
    set (*x, "paramLowCrossoverFreq", 120.0f);
    EXPECT_EQ (counter.count, 1);
    EXPECT_NEAR (x->getFilter (1).getCutoffParameter()->get(), 120.0f, 1e-3f);
    x->getFilter (0).getCutoffParameter()->removeListener (&counter);
}

TEST (Crossover, BandGainsJumpBeforePrepare)
{
    Crossover x;
    // This crossover is deliberately not prepared. With no ramp to wait for, the very first sample
    // must already have low at 0 and high at 1.
    set (x, "paramSoloBand", (float) Crossover::soloHigh);
    x.reset();
    juce::AudioBuffer<float> buffer (6, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 1.0f);
    // Unprepared filters pass their channels; the band gains are already at their targets.
    juce::MidiBuffer midi;
    x.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (4, 0, 64), 1.0f);
}

TEST (Crossover, NoClickWhenAParameterJumps)
{
    struct Case
    {
        const char* id;
        float to;
    };
    const Case cases[] = {
        {"paramLowCrossoverFreq", 1000.0f},
        {"paramHighCrossoverFreq", 400.0f},
        {"paramSlope", 48.0f},
        {"paramLowEnable", 0.0f},
        {"paramHighEnable", 0.0f},
        {"paramSoloBand", (float) Crossover::soloMid},
        {"paramSoloBand", (float) Crossover::soloHigh},
    };
    // A full-scale 700 Hz sine: each band's step stays within 10 % above the
    // largest step that 700 Hz can make at its steady level before or after.
    const int n = 24000, jumpAt = 9600;
    const double f = 700.0;
    for (const auto& c : cases)
    {
        auto x = makeCrossover();
        juce::AudioBuffer<float> buffer (6, n);
        buffer.clear();
        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * f * i / fs));
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
        process (*x, buffer, block, 0, jumpAt);
        set (*x, c.id, c.to);
        process (*x, buffer, block, jumpAt, n - jumpAt);

        for (int band = 0; band < 3; ++band)
        {
            const auto* out = buffer.getReadPointer (2 * band);
            const auto before = largestStep (out, jumpAt - 2400, jumpAt);
            const auto after = largestStep (out, n - 2400, n);
            // The search starts one sample before the jump so that the step from sample 9599 to
            // 9600 counts. The 0.005 matters for quiet bands: at the default settings the low band
            // passes 700 Hz at about -72 dB, so a purely relative limit would be almost zero
            // there.
            EXPECT_LE (largestStep (out, jumpAt - 1, n), 1.1f * std::max (before, after) + 0.005f) << c.id << " band " << band;
        }
    }
}
} // namespace crossover
