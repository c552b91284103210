#include "dsp/Trigonometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double unitsInTheLastPlace (double value, double reference)
{
    const auto ulp = std::nextafter (std::abs (reference), INFINITY) - std::abs (reference);
    return std::abs (value - reference) / ulp;
}
} // namespace

TEST (Trigonometry, SineAndCosineWithinTwoUnitsInTheLastPlace)
{
    // A dense sweep over every quadrant of the LFO phases and their stereo
    // offsets, and the quadrant edges themselves.
    constexpr double pi = 3.141592653589793;
    std::vector<double> arguments;
    for (int i = -200000; i <= 200000; ++i)
        arguments.push_back (i * (4.0 * pi / 200000.0) + 1.0e-3 * std::sin (i * 0.37));
    for (int k = -16; k <= 16; ++k)
        for (const double nudge : {-1.0e-12, 0.0, 1.0e-12})
            arguments.push_back (k * pi / 4.0 + nudge);

    for (const double x : arguments)
    {
        double s, c;
        zufx::sinCos (x, s, c);
        // Near a zero the absolute error is what counts.
        for (const auto& [value, reference] : {std::pair{s, std::sin (x)}, std::pair{c, std::cos (x)}})
        {
            if (std::abs (reference) > 1.0e-3)
                ASSERT_LE (unitsInTheLastPlace (value, reference), 2.0) << x;
            else
                ASSERT_NEAR (value, reference, 1.0e-18) << x;
        }
        ASSERT_EQ (zufx::sine (x), s);
    }
    EXPECT_EQ (zufx::sine (0.0), 0.0);
    EXPECT_EQ (zufx::sine (pi / 2.0), 1.0);
}

TEST (Trigonometry, TangentOfTheAllPassCutoffs)
{
    // pi * cutoff / fs from 20 Hz up to just below Nyquist.
    for (int i = 1; i <= 100000; ++i)
    {
        const double x = 0.49 * 3.141592653589793 * i / 100000.0;
        ASSERT_LE (unitsInTheLastPlace (zufx::tangent (x), std::tan (x)), 4.0) << x;
    }
}

TEST (Trigonometry, PhaseStepEqualsTheRemainder)
{
    constexpr double twoPi = 6.283185307179586;
    const double cases[][2] = {
        {0.0, 0.0},
        {1.0, 0.001},
        {twoPi - 1.0e-9, 1.0e-9},
        {twoPi - 1.0e-3, 2.0e-3},
        {6.0, 1.5},
        {6.0, 7.0},  // past two turns
        {0.5, -1.0}, // below zero
        {3.0, 1.0e6},
    };
    for (const auto& c : cases)
        EXPECT_EQ (zufx::advancePhase (c[0], c[1]), std::fmod (c[0] + c[1], twoPi)) << c[0] << " + " << c[1];
    EXPECT_TRUE (std::isnan (zufx::advancePhase (1.0, NAN)));
}
