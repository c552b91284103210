// The suite's EQ curve draws the filters before the modules whichever routing
// plays them (even while bypassed), and never the pair after the modules.

#include "ProFixture.h"

#include "products/modules/ToneEQCurveSource.h"

#include <cmath>

namespace kelotest
{
class SuiteEQCurve : public ProFixture
{
protected:
    juce::Array<double> curve (const juce::Array<double>& frequencies)
    {
        ToneEQCurveSource source (pro->eqCurveParts());
        juce::Array<double> magnitudes;
        magnitudes.insertMultiple (0, 1.0, frequencies.size());
        EXPECT_TRUE (source.multiplyMagnitudeResponse (frequencies, magnitudes));
        return magnitudes;
    }
};

TEST_F (SuiteEQCurve, DrawsThePreFiltersInEitherRoutingAndNeverThePostOnes)
{
    pro->setPlayConfigDetails (2, 2, 48000.0, 512);
    pro->prepareToPlay (48000.0, 512);
    juce::Array<double> frequencies;
    for (int i = 0; i < 60; ++i)
        frequencies.add (20.0 * std::pow (1000.0, i / 59.0));

    const auto flat = curve (frequencies); // HPF at its open end: out of the curve
    setHost ("tone_hpf", 0.5f);            // 20 Hz · 1000^0.5
    for (float routing : {0.0f, 1.0f})     // pre, post
    {
        setHost ("tone_lpf_hpf_position", routing);
        const auto withHpf = curve (frequencies);
        for (int i = 0; i < frequencies.size(); ++i)
        {
            // The bilinear third-order Butterworth high-pass (18 dB/oct), once.
            const auto ratio = std::tan (juce::MathConstants<double>::pi * 20.0 * std::sqrt (1000.0) / 48000.0) / std::tan (juce::MathConstants<double>::pi * frequencies[i] / 48000.0);
            const auto expected = 1.0 / std::sqrt (1.0 + std::pow (ratio, 6.0));
            EXPECT_NEAR (20.0 * std::log10 (withHpf[i] / flat[i]), 20.0 * std::log10 (expected), 0.1)
                << (routing > 0.5f ? "post" : "pre") << " at " << frequencies[i] << " Hz";
        }
    }
}
} // namespace kelotest
