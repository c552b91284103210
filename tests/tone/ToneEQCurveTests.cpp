// Kelo Tone's EQ curve against independent responses: the designs of the bands
// it should draw (display on, bypass off), and the sound measured through the
// audio path, for every mode with each band knob at -100, 0 and +100 %.

#include "products/modules/ToneEQCurveSource.h"
#include "products/tone/KeloToneAudioProcessor.h"

#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace kelotest
{
namespace
{
// The reference designs and the processor must share this rate, since a digital filter's response
// depends on it. The block length splits the 16384-sample impulse response into exactly 32 blocks.
constexpr double curveRate = 48000.0;
constexpr int curveBlock = 512;

float curvePlain (juce::RangedAudioParameter* p)
{
    return p->convertFrom0to1 (p->getValue());
}

// A parameter the filter lacks reads as off, so a band without a bypass switch counts as playing
// and one without a display switch as hidden.
bool isCurveSwitchOn (const zufx::IIRFilter& filter, const char* id)
{
    const auto* p = filter.findParameter (id);
    return p != nullptr && p->getValue() >= 0.5f;
}

// The band's magnitude from JUCE's own designs of its type and settings, or the
// bilinear Butterworth for the high-pass type.
double bandMagnitude (const zufx::IIRFilter& band, double f)
{
    const double cutoff = curvePlain (band.getCutoffParameter());
    switch (band.getSelectedType())
    {
        case zufx::IIRFilter::peak:
            // JUCE's peak design takes a linear gain, so the decibels are converted first: 6 dB
            // becomes about 2.0, and -100 dB or less becomes 0.
            return juce::dsp::IIR::Coefficients<double>::makePeakFilter (curveRate, cutoff, curvePlain (band.getQParameter()),
                                                                         juce::Decibels::decibelsToGain ((double) curvePlain (band.getGainParameter()), -100.0))
                ->getMagnitudeForFrequency (f, curveRate);
        case zufx::IIRFilter::highPassButterworth:
        {
            // Each order adds 6 dB per octave, so a slope of 24 gives order 4.
            const auto order = juce::roundToInt (curvePlain (band.getSlopeParameter()) / 6.0f);
            // Both tangents carry the bilinear transform's frequency warping. At f equal to the
            // cutoff the ratio is 1 and the result 1 / sqrt (2), about -3 dB, whatever the order.
            const auto ratio = std::tan (juce::MathConstants<double>::pi * cutoff / curveRate) / std::tan (juce::MathConstants<double>::pi * f / curveRate);
            return 1.0 / std::sqrt (1.0 + std::pow (ratio, 2.0 * order));
        }
        default:
            // A type without a reference design fails the test instead of passing unnoticed; the
            // neutral 1.0 only lets the product go on.
            ADD_FAILURE() << "a band of type " << band.getSelectedType();
            return 1.0;
    }
}

struct CurveCase
{
    int mode;
    const char* knob;
    float value;
};

// Seven modes, three knobs and three values give 63 cases. A case sets one knob and leaves the
// other two untouched.
std::vector<CurveCase> everyModeAndKnob()
{
    std::vector<CurveCase> cases;
    for (int mode = 0; mode < 7; ++mode)
        for (const auto* knob : {"tone_low", "tone_mid", "tone_high"})
            for (auto value : {-1.0f, 0.0f, 1.0f})
                cases.push_back ({mode, knob, value});
    return cases;
}

std::unique_ptr<KeloToneAudioProcessor> makeToneForCurve (const CurveCase& c)
{
    auto tone = std::make_unique<KeloToneAudioProcessor>();
    tone->init();
    tone->setPlayConfigDetails (2, 2, curveRate, curveBlock);
    tone->prepareToPlay (curveRate, curveBlock);
    auto set = [&tone] (const juce::String& id, float plain)
    {
        auto* p = tone->valueTreeState->getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    set ("mode", (float) c.mode);
    set (c.knob, c.value);
    // Lets work posted by the changes run before a test reads the bands.
    pumpMessages (5);
    return tone;
}

// Steps by a constant ratio and includes both ends: 20 to 20000 in 120 points is a factor of about
// 1.06 per step. The count must be at least 2, because the exponent divides by count - 1.
juce::Array<double> logFrequencies (double from, double to, int count)
{
    juce::Array<double> f;
    for (int i = 0; i < count; ++i)
        f.add (from * std::pow (to / from, i / (double) (count - 1)));
    return f;
}

juce::Array<double> curveOf (KeloToneAudioProcessor& tone, const juce::Array<double>& frequencies)
{
    ToneEQCurveSource source (tone.eqCurveParts());
    juce::Array<double> magnitudes;
    // The source multiplies into the array, so it must start at 1.0; zeros would stay zero.
    magnitudes.insertMultiple (0, 1.0, frequencies.size());
    EXPECT_TRUE (source.multiplyMagnitudeResponse (frequencies, magnitudes));
    return magnitudes;
}

double curveDecibels (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}
} // namespace

TEST (ToneEQCurve, DrawsExactlyTheDisplayedBandsThatPlay)
{
    const auto frequencies = logFrequencies (20.0, 20000.0, 120);
    int leftOut = 0;
    for (const auto& c : everyModeAndKnob())
    {
        auto tone = makeToneForCurve (c);
        const auto curve = curveOf (*tone, frequencies);

        for (int i = 0; i < frequencies.size(); ++i)
        {
            // Bands in series multiply, so a case with no band to draw expects a flat 0 dB.
            double expected = 1.0;
            for (const auto* band : tone->getTone().nodes().eqBand)
                if (isCurveSwitchOn (*band, zufx::IIRFilter::displayId) && !isCurveSwitchOn (*band, zufx::IIRFilter::bypassId))
                    expected *= bandMagnitude (*band, frequencies[i]);
            ASSERT_NEAR (curveDecibels (curve[i]), curveDecibels (expected), 0.1)
                << "mode " << c.mode << ", " << c.knob << " " << c.value << ", at " << frequencies[i] << " Hz";
        }
        // Counts bands that play but are hidden. If there were none, the loop above would never
        // show that the display switch matters.
        for (const auto* band : tone->getTone().nodes().eqBand)
            leftOut += !isCurveSwitchOn (*band, zufx::IIRFilter::displayId) && !isCurveSwitchOn (*band, zufx::IIRFilter::bypassId) ? 1 : 0;
    }
    EXPECT_GT (leftOut, 0) << "some mode hides a band that plays";
}

TEST (ToneEQCurve, WithEveryPlayingBandDisplayedItIsTheSoundOfTheAudioPath)
{
    const auto frequencies = logFrequencies (30.0, 16000.0, 48);
    constexpr int impulseLength = 16384;
    for (const auto& c : everyModeAndKnob())
    {
        auto tone = makeToneForCurve (c);
        // With display on for the bands, the bypass switch alone decides what the curve holds, as
        // it does for the sound.
        for (auto* band : tone->getTone().nodes().eqBand)
            if (auto* display = band->findParameter (zufx::IIRFilter::displayId))
                display->setValueNotifyingHost (1.0f);
        const auto curve = curveOf (*tone, frequencies);

        // Let the mode's and the knob's cross-fades settle on silence, then the impulse.
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, curveBlock);
        for (int done = 0; done < (int) curveRate / 2; done += curveBlock)
        {
            block.clear();
            tone->processBlock (block, midi);
        }
        std::vector<double> response;
        for (int done = 0; done < impulseLength; done += curveBlock)
        {
            // The processor writes its output into this buffer, so it is cleared each time;
            // otherwise the last output would be fed in again.
            block.clear();
            if (done == 0)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, 0, 1.0f);
            tone->processBlock (block, midi);
            for (int i = 0; i < curveBlock; ++i)
                response.push_back (block.getSample (0, i));
        }

        for (int k = 0; k < frequencies.size(); ++k)
        {
            // The Fourier sum of the impulse response at one frequency; a unit impulse needs no
            // scaling. The 16384 samples last 341 ms, about ten periods of the lowest 30 Hz.
            std::complex<double> sum;
            const auto w = -juce::MathConstants<double>::twoPi * frequencies[k] / curveRate;
            for (size_t n = 0; n < response.size(); ++n)
                sum += response[n] * std::polar (1.0, w * (double) n);
            ASSERT_NEAR (curveDecibels (curve[k]), curveDecibels (std::abs (sum)), 0.5)
                << "mode " << c.mode << ", " << c.knob << " " << c.value << ", at " << frequencies[k] << " Hz";
        }
    }
}
} // namespace kelotest
