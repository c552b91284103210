#include "dsp/Numeric.h"
#include "dsp/VectorOps.h"

#include <gtest/gtest.h>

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
    EXPECT_NEAR (zufx::timeConstantCoefficient (10.0, 48000.0), std::exp (-std::log (2.0) / 480.0), 1e-12);
    EXPECT_EQ (zufx::timeConstantCoefficient (0.001, 48000.0), 0.0);
}

TEST (VectorOps, MultiplyAddInPlace)
{
    float a[5] = { 1, 2, 3, 4, 5 }, b[5] = { 1, 1, 1, 1, 1 };
    zufx::vec::multiplyAdd (a, 2.0f, b, b, 5);
    EXPECT_EQ (b[4], 11.0f);
    zufx::vec::clear (b, 5);
    EXPECT_EQ (b[0], 0.0f);
}
