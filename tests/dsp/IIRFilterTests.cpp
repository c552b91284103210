/*
 * Checks the IIR filter through its parameters, its designs, its reported response and its audio
 * output. Most tests build a filter with makeFilter, which applies the settings before preparing
 * it at 48 kHz, then run a sine through it in stretches and change parameters between them. The
 * expected result comes from an independent source where there is one, such as JUCE's own filters
 * or a formula, and otherwise from a second filter that is played differently. Many comparisons
 * start at the first sample after a change, so the timing of fades and the clearing of state are
 * tested along with the sound. Two tests add a second thread to check that the response can be
 * read while that thread holds the lock or writes parameters.
 */
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParameterWrites.h"

#include "SignalMeasure.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using zufx::IIRFilter;
using namespace signalmeasure;

namespace iirfilter
{
namespace
{
// Sample counts in the tests follow from this rate: a 10 ms cross-fade is 480 samples and a 50 ms
// bypass fade is 2400. Changing it means recomputing those literals as well.
constexpr double fs = 48000.0;
constexpr int block = 256;

/** JUCE's own designs of a type (in double precision, as the filter designs
    them), for plain juce::dsp::IIR filters in series. */
juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<double>> juceDesign (int type, double f, float slope, double q, double gainDb)
{
    using C = juce::dsp::IIR::Coefficients<double>;
    using D = juce::dsp::FilterDesign<double>;
    // Each order adds 6 dB per octave, so 30 dB/oct gives order 5 and 24 dB/oct gives order 4.
    // Rounding keeps a slope that is slightly off after its normalised round trip from landing on
    // the wrong order.
    const auto n = juce::roundToInt (slope / 6.0f);
    // JUCE's peak and shelf designs take a linear gain factor, not decibels: 6 dB becomes about
    // 1.995.
    const auto g = juce::Decibels::decibelsToGain (gainDb, -100.0);
    juce::ReferenceCountedArray<C> sections;
    switch (type)
    {
        case IIRFilter::peak:
            sections.add (C::makePeakFilter (fs, f, q, g));
            break;
        case IIRFilter::lowShelf:
            sections.add (C::makeLowShelf (fs, f, q, g));
            break;
        case IIRFilter::highShelf:
            sections.add (C::makeHighShelf (fs, f, q, g));
            break;
        case IIRFilter::lowPass:
        case IIRFilter::highPass:
        {
            const bool low = type == IIRFilter::lowPass;
            // An odd order needs one first-order section, and it comes first. Order 5 gives that
            // one plus 5 / 2 = 2 second-order sections, and both of those get the full q.
            if (n % 2 == 1)
                sections.add (low ? C::makeFirstOrderLowPass (fs, f) : C::makeFirstOrderHighPass (fs, f));
            for (int k = 0; k < n / 2; ++k)
                sections.add (low ? C::makeLowPass (fs, f, q) : C::makeHighPass (fs, f, q));
            break;
        }
        case IIRFilter::lowPassButterworth:
            // JUCE's high-order methods return the whole cascade, hence the early return. They
            // take the frequency before the sample rate, the reverse of the make functions above;
            // both are doubles, so a swap would compile silently.
            return D::designIIRLowpassHighOrderButterworthMethod (f, fs, n);
        case IIRFilter::highPassButterworth:
            return D::designIIRHighpassHighOrderButterworthMethod (f, fs, n);
        default:
            break;
    }
    return sections;
}

/** A fresh all-types filter prepared at 48 kHz with the given settings. */
std::unique_ptr<IIRFilter> makeFilter (int type, float cutoff, float slope = 12.0f, float q = 1.0f, float gain = 0.0f)
{
    // The settings are written before prepareToPlay, so that playback starts with this design.
    // Writing them afterwards would begin with a cross-fade from the previous design and upset the
    // tests that compare output from the first sample.
    auto filter = std::make_unique<IIRFilter> (0);
    set (*filter, "type", (float) type);
    set (*filter, "cutoff", cutoff);
    set (*filter, "slope", slope);
    set (*filter, "q", q);
    set (*filter, "gain", gain);
    filter->prepareToPlay (fs, block);
    return filter;
}

// Repeated calls with the same arguments stand for the same signal, so tests call this again to
// get the dry input after a buffer has been processed in place.
juce::AudioBuffer<float> sine (int numSamples, double frequency, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> b (2, numSamples);
    kelotest::fillSine (b, fs, frequency, amplitude);
    return b;
}

double analyticButterworth (bool low, int order, double f, double fc)
{
    // The bilinear transform of an analogue Butterworth: tan-warped frequencies.
    const auto ratio = std::tan (juce::MathConstants<double>::pi * f / fs) / std::tan (juce::MathConstants<double>::pi * fc / fs);
    // At the cutoff the ratio is 1, so the result is 1 / sqrt (2), or -3.01 dB, for every order.
    // The high-pass is the mirror image, which is why it uses the inverse ratio.
    return 1.0 / std::sqrt (1.0 + std::pow (low ? ratio : 1.0 / ratio, 2.0 * order));
}

/** Q of a second-order low-pass section, read back from its normalised coefficients. */
double lowPassQ (const IIRFilter::Section& s, double f)
{
    // With c = 1 / (1 + n/Q + n²), the design makes 1 + a1 + a2 equal to 4c and 1 - a2 equal to
    // 2nc/Q. The quotient n * 4c / (4nc/Q) leaves Q. This holds only if f is the cutoff the
    // section was designed for.
    const auto n = 1.0 / std::tan (juce::MathConstants<double>::pi * f / fs);
    return n * (1.0 + s.a1 + s.a2) / (2.0 * (1.0 - s.a2));
}
} // namespace

TEST (IIRFilter, ParametersFollowTheBandTypes)
{
    IIRFilter all (0);
    auto* type = all.getTypeParameter();
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->choices, (juce::StringArray{"Peak", "Low Pass", "High Pass", "Low Pass Butterworth",
                                                 "High Pass Butterworth", "Low Shelf", "High Shelf"}));
    juce::StringArray ids;
    for (auto* p : all.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    EXPECT_EQ (ids, (juce::StringArray{"bypass", "type", "cutoff", "slope", "q", "gain", "crossFadeTime"}));

    // A filter fixed to a single type carries only the parameters that type uses: a Butterworth
    // low-pass has no type, q or gain. The display parameter comes from the flag.
    IIRFilter butterworth (IIRFilter::lowPassButterworth, IIRFilter::withDisplayParameter);
    ids.clear();
    for (auto* p : butterworth.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    EXPECT_EQ (ids, (juce::StringArray{"bypass", "display", "cutoff", "slope", "crossFadeTime"}));
    set (butterworth, "slope", 36.0f);
    for (int i = 0; i < butterworth.getParameters().size(); ++i)
        EXPECT_TRUE (butterworth.isParameterActive (i)) << "a single-type filter never marks a parameter inactive";

    IIRFilter band (std::vector<int>{IIRFilter::peak, 9});
    EXPECT_EQ (band.getTypeParameter()->choices, (juce::StringArray{"Peak", "???"}));
    EXPECT_NE (band.findParameter ("display"), nullptr);
}

TEST (IIRFilter, ParameterRangesDefaultsAndTexts)
{
    IIRFilter normal (0), wide (IIRFilter::wideCutoffRange);
    struct Case
    {
        IIRFilter* filter;
        const char* id;
        // The value is a plain one in the parameter's own unit; the test normalises it and expects
        // the text below for it. It is independent of the default and the range.
        float defaultValue, lo, hi, value;
        const char* text;
        const char* label;
    };
    // The two filters differ in their cutoff range, so only cutoff has a row for each. The 0.004
    // dB row checks that a gain which rounds to zero is shown without a plus sign, while 3 dB
    // reads +3.00.
    const Case cases[] = {
        {&normal, "cutoff", 1000.0f, 20.0f, 20000.0f, 5400.0f, "5.4k", "Hz"},
        {&wide, "cutoff", 1000.0f, 1.0f, 24000.0f, 440.0f, "440.00", "Hz"},
        {&normal, "slope", 12.0f, 6.0f, 60.0f, 24.0f, "24", "dB/oct"},
        {&normal, "q", 1.0f, 0.1f, 10.0f, 0.7071f, "0.707", ""},
        {&normal, "gain", 0.0f, -24.0f, 24.0f, 3.0f, "+3.00", "dB"},
        {&normal, "gain", 0.0f, -24.0f, 24.0f, 0.004f, "0.00", "dB"},
        {&normal, "crossFadeTime", 0.05f, 1.0f / 44100.0f, 0.5f, 0.05f, "0.050", "seconds"},
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (*c.filter, c.id);
        const auto& range = p.getNormalisableRange();
        // The tolerance grows with the range, since the default passes through a normalised float:
        // for the normal cutoff it is 0.02 Hz, for q 0.00001.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), c.defaultValue, 1e-6f * c.hi) << c.id;
        EXPECT_FLOAT_EQ (range.start, c.lo) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.hi) << c.id;
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 100), c.text) << c.id;
        EXPECT_EQ (p.getLabel(), c.label) << c.id;
    }
    // Centres of the skewed ranges.
    EXPECT_NEAR (parameter (normal, "q").convertFrom0to1 (0.5f), 1.0f, 1e-4f);
    EXPECT_NEAR (parameter (normal, "crossFadeTime").convertFrom0to1 (0.5f), 0.1f, 1e-4f);
    // The wide range runs from 1 to 24000 Hz, and the square root of their product, about 154.9
    // Hz, is the middle of a logarithmic scale.
    EXPECT_NEAR (parameter (wide, "cutoff").convertFrom0to1 (0.5f), std::sqrt (24000.0f), 0.01f);
    // Presets store frequency texts.
    EXPECT_NEAR (parameter (normal, "cutoff").convertFrom0to1 (parameter (normal, "cutoff").getValueForText ("5.4k")), 5400.0f, 0.5f);
}

TEST (IIRFilter, ButterworthSectionsHaveTheTextbookQs)
{
    struct Case
    {
        float slope;
        int firstOrder;
        std::vector<double> qs;
    };
    // A Butterworth pole pair at angle t from the real axis has Q = 1 / (2 cos t). Order 4 has
    // pairs at 22.5 and 67.5 degrees, giving 0.5412 and 1.3066. Order 3 has a real pole, the
    // first-order section, and a pair at 60 degrees with Q 1. The sections are expected in rising
    // order of Q.
    const Case cases[] = {
        {24.0f, 0, {0.5412, 1.3066}},
        {18.0f, 1, {1.0}},
        {12.0f, 0, {0.7071}},
        {6.0f, 1, {}},
        {60.0f, 0, {0.5062, 0.5612, 0.7071, 1.1013, 3.1962}},
    };
    const float f = 1000.0f;
    for (const auto& c : cases)
    {
        auto filter = makeFilter (IIRFilter::lowPassButterworth, f, c.slope);
        const auto set = filter->getNewestDesign();
        // An ASSERT, because the loop below indexes the sections by this count. For 18 dB/oct it
        // is 1 + 1 = 2, for 6 dB/oct a lone first-order section.
        ASSERT_EQ (set.numSections, c.firstOrder + (int) c.qs.size()) << c.slope;
        EXPECT_EQ (set.sections[0].order, c.firstOrder != 0 ? 1 : 2);
        for (size_t k = 0; k < c.qs.size(); ++k)
        {
            const auto& s = set.sections[(size_t) c.firstOrder + k];
            EXPECT_EQ (s.order, 2);
            EXPECT_NEAR (lowPassQ (s, f), c.qs[k], 1e-3) << "slope " << c.slope << " section " << k;
        }
    }
}

TEST (IIRFilter, ResonantPassesRepeatOneSectionWithTheGivenQ)
{
    for (auto slope : {24.0f, 30.0f})
    {
        auto filter = makeFilter (IIRFilter::lowPass, 2000.0f, slope, 3.0f);
        const auto set = filter->getNewestDesign();
        // At 30 dB/oct the order is 5, so a first-order section sits at index 0 and the two
        // repeated ones follow at 1 and 2. At 24 dB/oct they start at index 0.
        const int first = slope == 30.0f ? 1 : 0;
        ASSERT_EQ (set.numSections, first + 2);
        EXPECT_EQ (set.sections[0].order, first == 1 ? 1 : 2);
        // Exact equality is meant: the sections must be the same design repeated, not a
        // Butterworth-like spread of different Qs around the given one.
        EXPECT_EQ (set.sections[(size_t) first].b0, set.sections[(size_t) first + 1].b0);
        EXPECT_EQ (set.sections[(size_t) first].a2, set.sections[(size_t) first + 1].a2);
        EXPECT_NEAR (lowPassQ (set.sections[(size_t) first], 2000.0), 3.0, 1e-3);
    }
}

TEST (IIRFilter, ButterworthResponseMatchesTheAnalyticOne)
{
    const auto frequencies = logFrequencies (20.0, 20000.0, 40);
    juce::Array<double> freqs, mags;
    for (auto f : frequencies)
        freqs.add (f);

    for (bool low : {true, false})
    {
        // Orders 1 to 10 correspond to 6 to 60 dB/oct, the full range of the slope parameter.
        for (int order = 1; order <= 10; ++order)
        {
            const double fc = 1000.0;
            auto filter = makeFilter (low ? IIRFilter::lowPassButterworth : IIRFilter::highPassButterworth, (float) fc, 6.0f * order);

            juce::Array<double> atCutoff;
            filter->getMagnitudeResponse ({fc}, atCutoff, false);
            EXPECT_NEAR (toDecibels (atCutoff[0]), -3.0103, 0.01) << (low ? "low" : "high") << " order " << order;

            filter->getMagnitudeResponse (freqs, mags, false);
            for (int i = 0; i < freqs.size(); ++i)
            {
                const auto expected = analyticButterworth (low, order, freqs[i], fc);
                if (expected > 1e-4) // down to -80 dB, where float coefficients still hold
                {
                    EXPECT_NEAR (toDecibels (mags[i]), toDecibels (expected), 0.02) << "order " << order << " at " << freqs[i];
                }
            }
        }
    }
}

TEST (IIRFilter, OutputMatchesJuceFiltersInSeriesAndTheReportedResponse)
{
    struct Case
    {
        int type;
        float cutoff, slope, q, gain;
    };
    // Covers each of the seven types once. The slopes of 30 and 18 dB/oct are odd orders, 5 and 3,
    // so cascades with a first-order section are included.
    const Case cases[] = {
        {IIRFilter::peak, 1200.0f, 12.0f, 2.0f, 6.0f},
        {IIRFilter::lowPass, 900.0f, 30.0f, 1.5f, 0.0f},
        {IIRFilter::highPass, 700.0f, 24.0f, 0.8f, 0.0f},
        {IIRFilter::lowPassButterworth, 3000.0f, 36.0f, 1.0f, 0.0f},
        {IIRFilter::highPassButterworth, 150.0f, 18.0f, 1.0f, 0.0f},
        {IIRFilter::lowShelf, 300.0f, 12.0f, 0.7f, -9.0f},
        {IIRFilter::highShelf, 5000.0f, 12.0f, 1.2f, 12.0f},
    };

    const int n = 9600;
    for (const auto& c : cases)
    {
        for (double probe : {100.0, 1000.0, 6000.0})
        {
            auto filter = makeFilter (c.type, c.cutoff, c.slope, c.q, c.gain);
            auto buffer = sine (n, probe);
            // The copy has to be taken before process, which overwrites the buffer; the reference
            // is then filtered from the same input.
            auto reference = buffer;
            process (*filter, buffer, block);

            // The parameters' own values, which differ from the literals by the normalised round trip.
            auto designs = juceDesign (c.type, filter->getCutoffParameter()->get(), filter->getSlopeParameter()->get(),
                                       filter->getQParameter()->get(), filter->getGainParameter()->get());
            for (int ch = 0; ch < 2; ++ch)
            {
                // The whole signal passes through one section after another in double precision
                // and is rounded to float once at the end. Every section and channel gets a new
                // filter with zero state, so the start-up transient must match as well, not only
                // the settled tone.
                std::vector<double> x (reference.getReadPointer (ch), reference.getReadPointer (ch) + n);
                for (auto* coefficients : designs)
                {
                    juce::dsp::IIR::Filter<double> f (coefficients);
                    for (auto& v : x)
                        v = f.processSample (v);
                }
                for (int i = 0; i < n; ++i)
                    reference.setSample (ch, i, (float) x[(size_t) i]);
            }
            // A stride of 7 saves time without missing parts of the wave: the probes have periods
            // of 480, 48 and 8 samples, none of which shares a factor with 7, so all phases are
            // visited.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; i += 7)
                    ASSERT_NEAR (buffer.getSample (ch, i), reference.getSample (ch, i), 1e-6f)
                        << IIRFilter::getTypeName (c.type) << " at " << probe << " Hz, sample " << i;

            juce::Array<double> mag;
            filter->getMagnitudeResponse ({probe}, mag, false);
            // The reported response describes the steady state, so the amplitude is measured in
            // the second half, 100 ms after the start, when the transient has died away.
            const int settled = n / 2;
            const auto window = wholeCycles (n - settled, probe, fs);
            const auto measured = sineAmplitude (buffer.getReadPointer (1) + settled, window, probe, fs);
            EXPECT_NEAR (toDecibels (measured), toDecibels (mag[0]), 0.05) << IIRFilter::getTypeName (c.type) << " at " << probe;
        }
    }
}

TEST (IIRFilter, CutoffAboveHalfTheSampleRateIsDesignedAtHalfTheSampleRate)
{
    // At 32 kHz the wide range reaches past the 16 kHz limit.
    for (int type : {IIRFilter::lowPassButterworth, IIRFilter::highPass, IIRFilter::peak})
    {
        IIRFilter above (IIRFilter::wideCutoffRange);
        set (above, "type", (float) type);
        set (above, "slope", 24.0f);
        // Prepared before the cutoff is written, so the limit must hold for a design made by a
        // parameter change. The 20 kHz value itself is legal in the wide range, which ends at 24
        // kHz.
        above.prepareToPlay (32000.0, block);
        set (above, "cutoff", 20000.0f);

        const auto high = above.getNewestDesign();
        IIRFilter::CoefficientSet half;
        // Designing straight at 16000 Hz gives the coefficients that the 20000 Hz setting must
        // reproduce bit for bit. The remaining arguments have to equal the filter's own settings:
        // slope 24, its current q and the default gain of 0 dB.
        IIRFilter::design (half, type, 32000.0, 16000.0f, 24.0f, above.getQParameter() != nullptr ? above.getQParameter()->get() : 1.0f, 0.0f);
        ASSERT_EQ (high.numSections, half.numSections);
        for (int s = 0; s < high.numSections; ++s)
        {
            EXPECT_EQ (high.sections[(size_t) s].b0, half.sections[(size_t) s].b0) << IIRFilter::getTypeName (type);
            EXPECT_EQ (high.sections[(size_t) s].a1, half.sections[(size_t) s].a1) << IIRFilter::getTypeName (type);
            EXPECT_EQ (high.sections[(size_t) s].a2, half.sections[(size_t) s].a2) << IIRFilter::getTypeName (type);
        }
    }
}

TEST (IIRFilter, CoefficientChangesCrossFadeOverTheCrossFadeTime)
{
    // Never written: the cross-fader's own 10 ms, though the parameter reads 0.05 s.
    auto filter = makeFilter (IIRFilter::lowPassButterworth, 500.0f, 24.0f);
    EXPECT_FLOAT_EQ (filter->getCrossFadeTimeParameter()->get(), 0.05f);
    EXPECT_DOUBLE_EQ (filter->getCrossfadeTime(), 0.01);

    const int n = 4096;
    auto buffer = sine (n, 1000.0);
    process (*filter, buffer, block, 0, 1024);
    for (float cutoff : {800.0f, 2000.0f, 4000.0f, 6000.0f})
        set (*filter, "cutoff", cutoff); // one fade for the lot
    // Two designs are running, the one for 500 Hz and the one for 6000 Hz. The cutoffs written in
    // between had no audio processed after them and must not be heard.
    EXPECT_EQ (filter->getNumRunningDesigns(), 2);

    // Expected: the old cascade (still running) and a new one started now, mixed linearly.
    auto oldOnly = makeFilter (IIRFilter::lowPassButterworth, 500.0f, 24.0f);
    // Starts at sample 1024 with zero state, as the incoming design does inside the tested filter.
    // The first 1024 samples of its buffer stay an unfiltered sine and are not compared.
    auto newOnly = makeFilter (IIRFilter::lowPassButterworth, 6000.0f, 24.0f);
    auto oldOut = sine (n, 1000.0), newOut = sine (n, 1000.0);
    process (*oldOnly, oldOut, block);
    process (*newOnly, newOut, block, 1024, n - 1024);

    // The fade lasts 0.01 * 48000 = 480 samples. After 470 of them both designs must still run;
    // the next call takes it past the end and the old one is dropped.
    process (*filter, buffer, block, 1024, 470);
    EXPECT_EQ (filter->getNumRunningDesigns(), 2);
    process (*filter, buffer, block, 1494, n - 1494);
    EXPECT_EQ (filter->getNumRunningDesigns(), 1);

    float position = 0.0f;
    const float increment = (float) (1.0 / (0.01 * fs));
    for (int i = 1024; i < n; ++i)
    {
        // The position moves before it is used, so sample 1024 already contains 1/480 of the new
        // design and sample 1503 is entirely new. The limit of 1 also absorbs the rounding that
        // builds up over the additions.
        position = std::min (1.0f, position + increment);
        const auto expected = oldOut.getSample (0, i) * (1.0f - position) + newOut.getSample (0, i) * position;
        ASSERT_NEAR (buffer.getSample (0, i), expected, 1e-4f) << "sample " << i;
    }

    // Written, the parameter rules: 50 ms is 2400 samples.
    set (*filter, "crossFadeTime", 0.05f);
    set (*filter, "cutoff", 300.0f);
    auto more = sine (4800, 1000.0);
    process (*filter, more, block, 0, 2300);
    EXPECT_EQ (filter->getNumRunningDesigns(), 2);
    process (*filter, more, block, 2300, 200);
    EXPECT_EQ (filter->getNumRunningDesigns(), 1);
}

TEST (IIRFilter, APresetRunSoundsAsTheSameWritesOneByOne)
{
    // A run designs once, at its end; what it writes around a bypass or a
    // cross-fade time must still meet the design the writes before it made.
    struct Case
    {
        const char* name;
        // When set, the filter is bypassed before the first 4096 samples. The 2400-sample fade is
        // over by then, so the writes meet a filter that has gone silent inside and must be woken.
        bool settledInBypass;
        std::vector<std::pair<const char*, float>> writes;
    };
    // The order within a row matters: the bypass and cross-fade time writes stand between two band
    // settings, so a run that only looked at the final values could start its fade from the wrong
    // point.
    const Case cases[] = {
        {"every band setting", false, {{"type", (float) IIRFilter::peak}, {"cutoff", 3000.0f}, {"q", 2.0f}, {"gain", 9.0f}}},
        {"woken from a settled bypass mid-run", true, {{"cutoff", 3000.0f}, {"bypass", 0.0f}, {"q", 4.0f}}},
        {"bypassed mid-run", false, {{"cutoff", 200.0f}, {"bypass", 1.0f}, {"slope", 48.0f}}},
        {"cross-fade time mid-run", false, {{"cutoff", 6000.0f}, {"crossFadeTime", 0.2f}, {"q", 0.5f}}},
    };

    const int n = 12000;
    for (const auto& c : cases)
    {
        // Two identical filters with identical input: the first receives the writes one at a time,
        // the second receives them as a single run.
        std::unique_ptr<IIRFilter> filters[] = {makeFilter (IIRFilter::lowPassButterworth, 800.0f, 24.0f),
                                                makeFilter (IIRFilter::lowPassButterworth, 800.0f, 24.0f)};
        juce::AudioBuffer<float> outputs[] = {sine (n, 1500.0), sine (n, 1500.0)};
        for (int k = 0; k < 2; ++k)
        {
            if (c.settledInBypass)
                set (*filters[k], "bypass", 1.0f);
            process (*filters[k], outputs[k], block, 0, 4096);
        }

        zufx::Processor::PresetWrites run;
        for (const auto& [id, plain] : c.writes)
        {
            auto& p = parameter (*filters[0], id);
            zufx::setAndNotify (p, p.convertTo0to1 (plain));
            auto& q = parameter (*filters[1], id);
            // Only collected here; the second filter does not change until applyPresetWrites. The
            // entry holds raw pointers to the filter and its parameter and, like setAndNotify
            // above, a normalised value.
            run.push_back ({filters[1].get(), &q, q.convertTo0to1 (plain)});
        }
        zufx::Processor::applyPresetWrites (run);
        EXPECT_EQ (filters[1]->getNumRunningDesigns(), filters[0]->getNumRunningDesigns()) << c.name;

        for (int k = 0; k < 2; ++k)
            process (*filters[k], outputs[k], block, 4096, n - 4096);
        // Compared exactly, since both filters do the same arithmetic if their designs and fades
        // start at the same sample. The first 4096 samples, before the writes, are included.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (outputs[1].getSample (0, i), outputs[0].getSample (0, i)) << c.name << " at " << i;
    }
}

TEST (IIRFilter, TypeChangesUpdateParameterActivityOnTheMessageThread)
{
    auto filter = std::make_unique<IIRFilter> (0);
    const auto q = filter->getQParameter()->getParameterIndex();
    const auto gain = filter->getGainParameter()->getParameterIndex();
    const auto slope = filter->getSlopeParameter()->getParameterIndex();
    EXPECT_TRUE (filter->isParameterActive (gain));
    EXPECT_FALSE (filter->isParameterActive (slope)); // Peak

    set (*filter, "type", (float) IIRFilter::lowPass); // on the message thread: at once
    EXPECT_FALSE (filter->isParameterActive (gain));
    EXPECT_TRUE (filter->isParameterActive (slope));
    EXPECT_TRUE (filter->isParameterActive (q));

    // Joining first makes the next checks deterministic: the write is complete, yet this thread,
    // the message thread, has not dispatched anything since, so the posted update cannot have run.
    std::thread ([&]
                 { set (*filter, "type", (float) IIRFilter::highPassButterworth); })
        .join();
    EXPECT_EQ (filter->getSelectedType(), (int) IIRFilter::highPassButterworth); // the design follows at once
    EXPECT_TRUE (filter->isParameterActive (q));                                 // the activity waits for the message thread
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return !filter->isParameterActive (q); }));
    EXPECT_TRUE (filter->isParameterActive (slope));

    // A filter deleted before its posted call runs: the call is dropped.
    std::thread ([&]
                 { set (*filter, "type", (float) IIRFilter::peak); })
        .join();
    filter.reset();
    // Runs what is still queued. A posted call that held on to the deleted filter would touch
    // freed memory here.
    kelotest::pumpMessages (30);
}

TEST (IIRFilter, BypassFadesOver50msWithOptionalHold)
{
    const int n = 9600;
    for (bool hold : {false, true})
    {
        auto filter = makeFilter (IIRFilter::lowPassButterworth, 400.0f, 24.0f);
        filter->delayBypassFade = hold;
        // Never bypassed, this twin supplies the filtered signal for the mix. The tested filter
        // must keep running during its fade to match it.
        auto reference = makeFilter (IIRFilter::lowPassButterworth, 400.0f, 24.0f);

        auto buffer = sine (n, 1000.0), wet = sine (n, 1000.0);
        const auto dry = sine (n, 1000.0);
        process (*reference, wet, block);
        process (*filter, buffer, block, 0, 1024);
        set (*filter, "bypass", 1.0f);
        process (*filter, buffer, block, 1024, n - 1024);

        // The hold postpones the fade by another 50 ms. It then starts at sample 3424 and reaches
        // dry at 5823, well before the buffer ends.
        const int fadeStart = 1024 + (hold ? 2400 : 0);
        for (int i = 1024; i < n; ++i)
        {
            // The share of the filtered signal. The + 1 means that the first sample of the fade
            // has already moved by 1/2400, and the 2400th is fully dry.
            const auto e = i < fadeStart ? 1.0f : std::max (0.0f, 1.0f - (float) (i - fadeStart + 1) / 2400.0f);
            ASSERT_NEAR (buffer.getSample (1, i), dry.getSample (1, i) * (1.0f - e) + wet.getSample (1, i) * e, 1e-4f)
                << (hold ? "with hold" : "without hold") << " at " << i;
        }
    }

    // Switching back on after a settled bypass: cleared state, fade in from dry.
    auto filter = makeFilter (IIRFilter::highPass, 2000.0f);
    set (*filter, "bypass", 1.0f);
    auto buffer = sine (n, 1000.0);
    process (*filter, buffer, block, 0, 4800);
    EXPECT_EQ (buffer.getSample (0, 4000), sine (n, 1000.0).getSample (0, 4000)); // settled: untouched
    set (*filter, "bypass", 0.0f);
    process (*filter, buffer, block, 4800, n - 4800);

    // Begins at sample 4800 with nothing in its state. State left over in the woken filter from
    // before the bypass would show up as a difference from this one.
    auto fresh = makeFilter (IIRFilter::highPass, 2000.0f);
    auto wet = sine (n, 1000.0);
    process (*fresh, wet, block, 4800, n - 4800);
    const auto dry = sine (n, 1000.0);
    for (int i = 4800; i < n; ++i)
    {
        const auto e = std::min (1.0f, (float) (i - 4800 + 1) / 2400.0f);
        ASSERT_NEAR (buffer.getSample (0, i), dry.getSample (0, i) * (1.0f - e) + wet.getSample (0, i) * e, 1e-4f) << i;
    }
}

TEST (IIRFilter, InAGraphSettledInBypassItPlaysAsOnItsOwnAndWakesAtTheNextChange)
{
    // A graph's plan leaves a filter settled in bypass uncalled: the samples
    // must still be those of the same filter played on its own.
    auto alone = makeFilter (IIRFilter::highPass, 2000.0f);
    // The unique_ptr gives the filter up and the test does not delete it. The raw pointer is kept
    // to place the filter in the chain and to write its bypass while the graph plays.
    auto* inGraph = makeFilter (IIRFilter::highPass, 2000.0f).release();
    zufx::Graph graph;
    graph.addProcessor (inGraph);
    zufx::connectChain (graph, {graph.getInputNodeId(), inGraph, graph.getOutputNodeId()});
    graph.prepareToPlay (fs, block);

    const auto input = sine (5 * 9600, 1000.0); // each stretch ends on a whole block, a little past 9600
    juce::MidiBuffer midi;
    int position = 0;
    // Alternating covers both directions: settling into bypass, waking from it and settling again.
    // Every stretch is far longer than the 2400-sample fade.
    for (const float bypass : {0.0f, 1.0f, 0.0f, 1.0f})
    {
        set (*alone, "bypass", bypass);
        set (*inGraph, "bypass", bypass);
        // The end is fixed when a stretch begins, while the position carries on between stretches.
        // 9600 is 37.5 blocks, so each stretch plays 38 blocks or 9728 samples, and the four use
        // 38912 of the 48000 input samples.
        for (int end = position + 9600; position < end; position += block)
        {
            juce::AudioBuffer<float> a (2, block), b (2, block);
            for (int ch = 0; ch < 2; ++ch)
            {
                a.copyFrom (ch, 0, input, ch, position, block);
                b.copyFrom (ch, 0, input, ch, position, block);
            }
            alone->processBlock (a, midi);
            graph.processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (b.getSample (ch, i), a.getSample (ch, i)) << "bypass " << bypass << " at " << position + i;
        }
    }
}

TEST (IIRFilter, BypassUndoneWithinTheFadeKeepsTheFilterRunning)
{
    // Only a filter that stopped running has stale state to clear; clearing
    // one that still sounds would restart its output from zero.
    auto filter = makeFilter (IIRFilter::lowPassButterworth, 4000.0f, 24.0f);
    auto buffer = sine (9600, 1000.0);
    process (*filter, buffer, block, 0, 4800);
    set (*filter, "bypass", 1.0f);
    // 240 samples are a tenth of the bypass fade, so the filter is still mostly audible when the
    // bypass is undone.
    process (*filter, buffer, block, 4800, 240);
    set (*filter, "bypass", 0.0f);
    process (*filter, buffer, block, 5040, 9600 - 5040);

    const auto* out = buffer.getReadPointer (0);
    // Measured after the first 2400 samples, so that the start-up transient does not raise the
    // limit.
    const auto steady = largestStep (out, 2400, 4800);
    EXPECT_LE (largestStep (out, 4800, 9600), 1.1f * steady + 0.005f);
}

TEST (IIRFilter, BypassedResponseIsFlatUnlessIgnored)
{
    auto filter = makeFilter (IIRFilter::highShelf, 3000.0f, 12.0f, 1.0f, 12.0f);
    set (*filter, "bypass", 1.0f);
    juce::Array<double> mags;
    filter->getMagnitudeResponse ({100.0, 10000.0}, mags, false);
    // No audio has been processed since the bypass was written, so the curve has to follow the
    // parameter at once and not the end of a fade. The next call passes true to look past the
    // bypass.
    EXPECT_EQ (mags, (juce::Array<double>{1.0, 1.0}));
    filter->getMagnitudeResponse ({100.0, 10000.0}, mags, true);
    juce::Array<double> active;
    makeFilter (IIRFilter::highShelf, 3000.0f, 12.0f, 1.0f, 12.0f)->getMagnitudeResponse ({100.0, 10000.0}, active, false);
    EXPECT_EQ (mags, active);
    // Shows that the two equal curves are a real shelf: 10 kHz lies well above the 3 kHz corner,
    // so nearly the full 12 dB must appear there.
    EXPECT_GT (toDecibels (mags[1]), 11.0);
}

TEST (IIRFilter, NoClickWhenAParameterJumps)
{
    // A full-scale 1 kHz sine: the step allowed is 10 % above the largest step
    // of the steady output before and after the jump, plus 0.005.
    struct Case
    {
        const char* name;
        int type;
        const char* id;
        float from, to;
    };
    const Case cases[] = {
        {"LP Butterworth cutoff", IIRFilter::lowPassButterworth, "cutoff", 200.0f, 8000.0f},
        {"HP Butterworth cutoff", IIRFilter::highPassButterworth, "cutoff", 8000.0f, 100.0f},
        {"LP slope", IIRFilter::lowPassButterworth, "slope", 6.0f, 60.0f},
        {"HP q", IIRFilter::highPass, "q", 0.3f, 4.0f},
        {"peak gain", IIRFilter::peak, "gain", -24.0f, 24.0f},
        {"shelf gain", IIRFilter::highShelf, "gain", 18.0f, -18.0f},
        {"type", IIRFilter::lowPass, "type", (float) IIRFilter::lowPass, (float) IIRFilter::highPassButterworth},
        {"bypass on", IIRFilter::highPass, "bypass", 0.0f, 1.0f},
    };
    const int n = 24000, jumpAt = 9600;
    for (const auto& c : cases)
    {
        auto filter = makeFilter (c.type, 1000.0f);
        set (*filter, c.id, c.from);
        filter->reset();
        auto buffer = sine (n, 1000.0);
        process (*filter, buffer, block, 0, jumpAt);
        set (*filter, c.id, c.to);
        process (*filter, buffer, block, jumpAt, n - jumpAt);

        const auto* out = buffer.getReadPointer (0);
        const auto before = largestStep (out, jumpAt - 2400, jumpAt);
        const auto after = largestStep (out, n - 2400, n);
        // The louder side sets the limit, because a jump may lead from near silence to full level:
        // the low-pass at 200 Hz almost removes the 1 kHz sine, while at 8000 Hz it passes it.
        const auto bound = 1.1f * std::max (before, after) + 0.005f;
        // Starting one sample before the jump includes the step from the last old sample to the
        // first new one, where a click would sit.
        EXPECT_LE (largestStep (out, jumpAt - 1, n), bound) << c.name;
    }
}

TEST (IIRFilter, ResponseIsReadWithoutWaitingForTheAudioThread)
{
    // Another thread holds the filter's mutex, as the audio thread does for a whole
    // block: the curve must still come back, and match the design being faded in.
    auto filter = makeFilter (IIRFilter::highPass, 700.0f, 36.0f, 0.9f);
    const auto design = filter->getNewestDesign();
    const juce::Array<double> freqs{40.0, 700.0, 5000.0};

    std::atomic<bool> locked{false}, answered{false}, timedOut{false};
    std::thread audio (
        [&]
        {
            const juce::ScopedLock sl (filter->getMutex());
            locked = true;
            // A safety net only: a reader that waits for the lock would hang the test.
            const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) kelotest::generousWaitMs;
            while (!answered && juce::Time::getMillisecondCounter() < giveUp)
                std::this_thread::yield();
            timedOut = !answered;
        });
    // Reading before the other thread owns the mutex would let the test pass without testing
    // anything.
    while (!locked)
        std::this_thread::yield();

    juce::Array<double> mags;
    filter->getMagnitudeResponse (freqs, mags, false);
    // Lets the other thread release the mutex. The join comes before any check, because timedOut
    // is final only then and an ASSERT that returned with the thread still joinable would end the
    // program.
    answered = true;
    audio.join();

    EXPECT_FALSE (timedOut) << "the response waited for the lock the audio thread holds";
    ASSERT_EQ (mags.size(), freqs.size());
    for (int i = 0; i < freqs.size(); ++i)
    {
        // Sections in series multiply their magnitudes, so the curve is the product over the
        // design that was newest before the lock was taken.
        double expected = 1.0;
        for (int s = 0; s < design.numSections; ++s)
            expected *= design.sections[(size_t) s].getMagnitudeForFrequency (freqs[i], fs);
        EXPECT_EQ (mags[i], expected) << freqs[i] << " Hz";
    }
}

TEST (IIRFilter, ResponseReadDuringChangesIsAlwaysOneWholeDesign)
{
    // A writer flips the cutoff between two designs of five sections while the view
    // reads: every curve read must be one of the two, never a mix of their sections.
    auto filter = makeFilter (IIRFilter::lowPass, 500.0f, 60.0f, 2.0f);
    const juce::Array<double> freqs{300.0, 500.0, 2000.0, 8000.0};
    juce::Array<double> low, high;
    filter->getMagnitudeResponse (freqs, low, false);
    set (*filter, "cutoff", 6000.0f);
    filter->getMagnitudeResponse (freqs, high, false);
    // Both curves are recorded before the writer starts. If they were equal, a mix of the two
    // designs could not be told apart from either of them.
    ASSERT_NE (low, high);

    std::atomic<bool> stop{false};
    std::thread writer (
        [&]
        {
            for (int i = 0; !stop; ++i)
                set (*filter, "cutoff", i % 2 == 0 ? 500.0f : 6000.0f);
        });

    // Results are counted inside the loop and checked after the join: an ASSERT that returned
    // early would destroy a thread that is still running, which terminates the program.
    int torn = 0, lows = 0, highs = 0;
    juce::Array<double> mags;
    for (int i = 0; i < 20000; ++i)
    {
        filter->getMagnitudeResponse (freqs, mags, false);
        if (mags == low)
            ++lows;
        else if (mags == high)
            ++highs;
        else
            ++torn;
    }
    stop = true;
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_GT (lows + highs, 0);
}
// A quiet signal with pauses, so that the states decay through small values,
// comes out the same at every block size the host may use, to within 1e-6 of
// its own peak: a snap of the states at the end of each block must not be heard.
TEST (IIRFilter, QuietSignalsSoundTheSameAtEveryBlockSize)
{
    struct Design
    {
        int type;
        float cutoff, slope, q, gain;
    };
    const Design designs[] = {{IIRFilter::highPassButterworth, 40.0f, 48.0f, 1.0f, 0.0f},
                              {IIRFilter::lowPassButterworth, 150.0f, 24.0f, 1.0f, 0.0f},
                              {IIRFilter::peak, 3000.0f, 12.0f, 6.0f, 18.0f},
                              {IIRFilter::lowShelf, 80.0f, 12.0f, 1.0f, -18.0f}};
    // Blocks of 1 make every sample the end of a block, the hardest case for anything done once
    // per block. The last sequence mixes odd and even lengths and is repeated until the input is
    // used up.
    const std::vector<std::vector<int>> sequences{{1}, {64}, {512}, {1024}, {1, 17, 64, 511, 3, 1024, 256, 2, 1000, 128}};

    juce::AudioBuffer<float> input (2, 24000);
    // The fixed seed gives the same noise on each run, so a failure can be reproduced.
    juce::Random random (5);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // Stretches of 3000 samples alternate between a signal of at most 0.0001 and exact zero.
        // The 24000 samples hold four of each, and in the silent ones the filter states decay by
        // themselves.
        const auto envelope = (i / 3000) % 2 == 0 ? 1.0e-4f * (float) std::sin (i * 0.001) : 0.0f;
        input.setSample (0, i, envelope * (random.nextFloat() - 0.5f));
        input.setSample (1, i, envelope * (float) std::sin (i * 0.05));
    }

    for (const auto& d : designs)
    {
        auto render = [&] (const std::vector<int>& lengths)
        {
            auto filter = makeFilter (d.type, d.cutoff, d.slope, d.q, d.gain);
            // Prepared again for the longest block in the sequence, since makeFilter prepared it
            // for 256 and some sequences go up to 1024.
            filter->prepareToPlay (fs, *std::max_element (lengths.begin(), lengths.end()));
            auto buffer = input;
            juce::MidiBuffer midi;
            size_t next = 0;
            for (int start = 0; start < buffer.getNumSamples();)
            {
                // Cycles through the lengths and shortens the last block to what is left: blocks
                // of 1024 end with one of 448.
                const auto n = std::min (lengths[next++ % lengths.size()], buffer.getNumSamples() - start);
                // Refers to the buffer's own memory without copying, so processBlock writes its
                // result straight into the buffer that is returned.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, n);
                filter->processBlock (view, midi);
                start += n;
            }
            return buffer;
        };

        const auto reference = render ({512});
        const auto peak = std::max (reference.getMagnitude (0, 0, reference.getNumSamples()), reference.getMagnitude (1, 0, reference.getNumSamples()));
        // With silent output every difference would be zero and the comparison below would prove
        // nothing.
        ASSERT_GT (peak, 0.0f);
        for (const auto& lengths : sequences)
        {
            const auto output = render (lengths);
            float largest = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    largest = std::max (largest, std::abs (output.getSample (ch, i) - reference.getSample (ch, i)));
            EXPECT_LE (largest, 1.0e-6f * peak) << "type " << d.type << " at " << d.cutoff << " Hz, blocks of " << lengths.front() << (lengths.size() > 1 ? " and more" : "");
        }
    }
}
} // namespace iirfilter
