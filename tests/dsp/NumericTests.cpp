/*
 * Checks the small numeric helpers against values worked out independently: float comparison, a
 * linear ramp, decibel and time-constant conversions, named gains and vector operations. The tests
 * share no state. Where a helper has a limit, such as the decibel floor or the shortest time,
 * inputs on it or on both sides of it are tried.
 */
#include "dsp/Numeric.h"
#include "dsp/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

// Half an epsilon added to 1 rounds back to 1, while four epsilons are four float steps away. Near
// zero a relative measure has nothing to scale by: the smallest denormal still passes as zero, but
// 1e-30, far above the smallest normal float, does not.
TEST (Numeric, ApproximatelyEqualUsesRelativeEpsilon)
{
    EXPECT_TRUE (zufx::approximatelyEqual (1.0f, 1.0f + std::numeric_limits<float>::epsilon() * 0.5f));
    EXPECT_FALSE (zufx::approximatelyEqual (1.0f, 1.0f + 4.0f * std::numeric_limits<float>::epsilon()));
    EXPECT_TRUE (zufx::approximatelyEqual (0.0f, std::numeric_limits<float>::denorm_min()));
    EXPECT_FALSE (zufx::approximatelyEqual (0.0f, 1.0e-30f));
}

TEST (Numeric, LinearRampRestartsFromPresentValue)
{
    zufx::LinearRamp<float> ramp (0.0f);
    ramp.reset (4);
    ramp.setTargetValue (1.0f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.25f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.5f);
    // A new target takes the full four steps again from 0.5, so each step is -0.125 and the next
    // value 0.375. Skipping more steps than remain ends on the target exactly.
    ramp.setTargetValue (0.0f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.375f);
    ramp.skip (10);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getCurrentValue(), 0.0f);
}

TEST (Numeric, DecibelConversionsFloorAtMinus100)
{
    EXPECT_EQ (zufx::decibelsToGain (-100.0f), 0.0f);
    EXPECT_NEAR (zufx::decibelsToGain (6.0206f), 2.0f, 1e-4f);
    EXPECT_EQ (zufx::gainToDecibels (0.0f), -100.0f);
    // 10 ms at 48000 steps per second is 480 steps, so the coefficient is the 480th root of one
    // half.
    EXPECT_NEAR (zufx::timeConstantCoefficient (10.0, 48000.0), std::exp (-std::log (2.0) / 480.0), 1e-12);
    EXPECT_EQ (zufx::timeConstantCoefficient (0.001, 48000.0), 0.0);
}

TEST (Numeric, DecibelsToGainSilenceStartsAtTheFloor)
{
    constexpr auto noFloor = -std::numeric_limits<double>::infinity();
    struct Case
    {
        double dB, floor, expected;
    };
    const Case cases[] = {
        {-6.0, -100.0, 0.501187},
        {24.0, -100.0, 15.848932},
        {-100.0, -100.0, 0.0},
        {-99.9, -100.0, 1.011579e-5},
        {-150.0, -200.0, 3.16228e-8},
        {-200.0, -200.0, 0.0},
        {-300.0, noFloor, 1.0e-15},
        {std::nan (""), -100.0, 0.0},
    };

    for (const auto& c : cases)
    {
        // Relative, so the tiny gains are checked as closely as the large ones, and an expected 0
        // allows no deviation at all. That makes the floor and NaN cases exact.
        const auto tolerance = c.expected * 1.0e-5;
        EXPECT_NEAR (zufx::decibelsToGain (c.dB, c.floor), c.expected, tolerance) << c.dB << " dB, floor " << c.floor;
        EXPECT_NEAR (zufx::decibelsToGain ((float) c.dB, (float) c.floor), c.expected, tolerance) << c.dB << " dB, floor " << c.floor;
    }
    EXPECT_EQ (zufx::decibelsToGain (-100.0f), 0.0f) << "the default floor";
}

TEST (Numeric, TimeConstantHalvesTheLevelInItsTime)
{
    // t ms at a rate of r steps per second is t r / 1000 steps.
    struct Case
    {
        double milliseconds, rate;
    };
    for (const auto& c : {Case{10.0, 48000.0}, Case{500.0, 44100.0}, Case{0.5, 96000.0}, Case{100.0, 93.75}})
    {
        // 100 ms at 93.75 steps per second gives 9.375 steps: the count need not be whole, as the
        // coefficient raised to it must still be one half.
        const auto steps = c.milliseconds * c.rate / 1000.0;
        EXPECT_NEAR (std::pow (zufx::timeConstantCoefficient (c.milliseconds, c.rate), steps), 0.5, 1.0e-9) << c.milliseconds;
        // Rounded to float: off by up to an epsilon per step.
        EXPECT_NEAR (std::pow ((double) zufx::timeConstantCoefficient ((float) c.milliseconds, c.rate), steps), 0.5,
                     steps * std::numeric_limits<float>::epsilon())
            << c.milliseconds;
        EXPECT_NEAR (std::pow (zufx::halvingCoefficient (c.milliseconds / 1000.0, c.rate, zufx::ln2SinglePrecision), steps), 0.5, 1.0e-7);
    }

    // A time of a thousandth of a millisecond or less, or no rate, jumps to the target.
    EXPECT_EQ (zufx::timeConstantCoefficient (0.001f, 48000.0), 0.0f);
    EXPECT_EQ (zufx::timeConstantCoefficient (0.0f, 48000.0), 0.0f);
    EXPECT_EQ (zufx::timeConstantCoefficient (10.0, 0.0), 0.0);
    // Just above the limit a real coefficient returns: 0.096 steps to halve gives about 0.0007.
    EXPECT_GT (zufx::timeConstantCoefficient (0.002f, 48000.0), 0.0f);
}

TEST (Numeric, NamedGainsAreTheirDecibels)
{
    const std::pair<float, double> cases[] = {
        {zufx::plus24DecibelGain, 24.0},
        {zufx::plus12DecibelGain, 12.0},
        {zufx::minus12DecibelGain, -12.0},
        {zufx::minus50DecibelGain, -50.0},
    };
    for (const auto& [gain, dB] : cases)
        EXPECT_NEAR (20.0 * std::log10 ((double) gain), dB, 1.0e-6) << dB;
}

TEST (VectorOps, MultiplyAddInPlace)
{
    float a[5] = {1, 2, 3, 4, 5}, b[5] = {1, 1, 1, 1, 1};
    // The second input is also the destination, so b becomes 2a + b: the last element is 2 * 5 + 1
    // = 11.
    zufx::vec::multiplyAdd (a, 2.0f, b, b, 5);
    EXPECT_EQ (b[4], 11.0f);
    zufx::vec::clear (b, 5);
    EXPECT_EQ (b[0], 0.0f);
}
