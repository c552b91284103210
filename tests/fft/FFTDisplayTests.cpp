/*
 * Checks the spectrum analyser from its parameters to the frames a display reads. Most tests set
 * parameters by their text, prepare the analyser, give it an axis and an area, then feed it blocks
 * and look at the resulting bands. The order matters: hop size and band layout are worked out at a
 * reset or a new layout, while bands exist only once there is a usable area. The last tests run
 * audio on a second thread, where readers use published frames without the analyser's lock, and
 * direct looks at the bands take it.
 */
#include "ScopedAllocationCounter.h"

#include "fft/FFTDisplay.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;

// Throws for an unknown id, so that a renamed parameter fails the test with its name instead of
// through a null reference.
juce::RangedAudioParameter& param (FFTDisplay& d, const char* id)
{
    auto* p = d.findParameter (id);
    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *p;
}

/** Sets a parameter from its text, as a background preset does. */
void setText (FFTDisplay& d, const char* id, const juce::String& text)
{
    auto& p = param (d, id);
    const auto v = p.getValueForText (text);
    // Setting the value alone tells no listener; the message after it is what lets the change
    // reach them.
    p.setValue (v);
    p.sendValueChangedMessageToListeners (v);
}

/** A linear axis from 0 Hz to Nyquist over width pixels. */
juce::NormalisableRange<float> linearAxis()
{
    return {0.0f, (float) sampleRate / 2.0f};
}

/** A logarithmic axis as the EQ curve view has it. */
juce::NormalisableRange<float> logAxis (float from, float to)
{
    // The first function maps a proportion to a frequency, the second is its inverse. From 20 to
    // 20000 Hz, a proportion of 0.5 gives 20 * 1000^0.5, about 632 Hz. Both ends must be above 0,
    // as the ratio and its logarithm have no meaning otherwise.
    return {from, to,
            [] (float start, float end, float proportion)
            { return start * std::pow (end / start, proportion); },
            [] (float start, float end, float value)
            { return std::log (value / start) / std::log (end / start); }};
}

void process (FFTDisplay& d, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    d.processBlock (buffer, midi);
}

/** Feeds numSamples of a sine (both channels) in blocks of 512. */
void feedSine (FFTDisplay& d, double frequency, float amplitude, int numSamples, int& clock)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int done = 0; done < numSamples; done += buffer.getNumSamples())
    {
        // The last block is shortened to what is left: 700 samples go in as 512 and 188. The loop
        // then advances by the shortened size, and the buffer keeps its memory.
        buffer.setSize (2, std::min (512, numSamples - done), false, false, true);
        kelotest::fillSine (buffer, sampleRate, frequency, amplitude, clock);
        // The caller's clock carries the position on from block to block and from call to call, so
        // the sine has no jump that would spread energy over other bins.
        clock += buffer.getNumSamples();
        process (d, buffer);
    }
}

// Level of the band that covers the bin, which may be a merged one. A bin outside all bands gives
// -1, which can't be mistaken for a level, since those start at 0.
float levelOfBin (const FFTDisplay& d, int bin)
{
    const juce::ScopedLock sl (d.getLock());
    for (const auto& band : d.getBands())
        if (band.firstBin <= bin && bin <= band.lastBin)
            return band.level;
    return -1.0f;
}
} // namespace

TEST (FFTDisplay, ParametersInOrderWithTheirRangesDefaultsAndTexts)
{
    FFTDisplay d;
    struct Row
    {
        const char* id;
        const char* name;
        float start, end;
        const char* defaultText;
    };
    // The amplitude limits are gains, not decibels: the upper end, 15.848933, is 10^(24/20), or
    // +24 dB. Rows stand in the order in which the analyser adds its parameters, as they are
    // compared by position.
    const std::vector<Row> rows{
        {"fftSize", "FFT Size", 0, 7, "1024"},
        {"windowingMethod", "Windowing Method", 0, 7, "Hamming"},
        {"windowingBeta", "Beta (for Kaiser windowing only)", 0, 10, nullptr},
        {"ampMin", "Minimum Amplitude", 0, 15.848933f, "-50.00"},
        {"ampMax", "Maximum Amplitude", 0, 15.848933f, "0.00"},
        {"ampSkew", "Amplitude Skew", 0.1f, 10, "1.000"},
        {"attack", "Attack", 0, 500, "0.000"},
        {"hold", "Hold", 0, 500, "100.000"},
        {"release", "Release", 0, 500, "100.000"},
        {"targetFPS", "Target frames per second", 0, 5, "30"},
        {"minPixelsPerBand", "Min pixels per band", 0, 4, "1.00"},
        {"curveFactorX", "Curve Factor X", 0, 1, "0.2500"},
        {"curveFactorY", "Curve Factor Y", 0, 1, "0.2500"},
    };

    const auto& parameters = d.getParameters();
    ASSERT_EQ ((size_t) parameters.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (rows[i].id);
        EXPECT_EQ (p->getParameterID(), rows[i].id);
        EXPECT_EQ (p->getName (100), rows[i].name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_NEAR (p->getNormalisableRange().start, rows[i].start, 1.0e-6f);
        EXPECT_NEAR (p->getNormalisableRange().end, rows[i].end, 1.0e-5f);
        // Beta's row has no expected text, so only its id, name, version hint and range are
        // checked.
        if (rows[i].defaultText != nullptr)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), rows[i].defaultText);
        }
    }

    // Mid travel: unity gain, a skew of 1 and 100 ms.
    EXPECT_NEAR (param (d, "ampMin").convertFrom0to1 (0.5f), 1.0f, 1.0e-4f);
    EXPECT_NEAR (param (d, "ampSkew").convertFrom0to1 (0.5f), 1.0f, 1.0e-3f);
    EXPECT_NEAR (param (d, "release").convertFrom0to1 (0.5f), 100.0f, 0.05f);
    EXPECT_EQ (param (d, "ampMin").getLabel(), "dB");
    EXPECT_EQ (param (d, "attack").getLabel(), "ms");

    auto* window = dynamic_cast<juce::AudioParameterChoice*> (&param (d, "windowingMethod"));
    EXPECT_EQ (window->choices.joinIntoString (","), "Rectangular,Triangular,Hann,Hamming,Blackman,Blackman-Harris,Flat Top,Kaiser");
    auto* size = dynamic_cast<juce::AudioParameterChoice*> (&param (d, "fftSize"));
    // The position in the list is the value a choice parameter holds, so reordering or inserting
    // entries would change what a stored value means. Here position i stands for 128 * 2^i points:
    // 3 is 1024.
    EXPECT_EQ (size->choices.joinIntoString (","), "128,256,512,1024,2048,4096,8192,16384");
    auto* fps = dynamic_cast<juce::AudioParameterChoice*> (&param (d, "targetFPS"));
    EXPECT_EQ (fps->choices.joinIntoString (","), "0,10,20,30,45,60");
}

TEST (FFTDisplay, HopIsTheRateOverTheTargetFrameRateLimitedToTheFFTSize)
{
    struct Case
    {
        const char* fftSize;
        const char* fps;
        double rate;
        int hop;
    };
    // The hop is rate / fps, rounded and at most the FFT size: 48000 / 60 = 800 fits in 4096
    // points, whereas 96000 / 60 = 1600 is cut to 128.
    const std::vector<Case> cases{
        {"1024", "10", 48000.0, 1024}, // 4800 limited to the FFT size: no overlap
        {"4096", "60", 48000.0, 800},
        {"16384", "45", 44100.0, 980},
        {"128", "60", 96000.0, 128},
        {"2048", "45", 48000.0, 1067}, // 1066.67 rounded
        // No rate defined for these: whole frames, never a hop of 0.
        {"1024", "0", 48000.0, 1024},
        {"512", "30", 0.0, 512},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fftSize) + " at " + c.fps + " fps, " + juce::String (c.rate));
        FFTDisplay d;
        setText (d, "fftSize", c.fftSize);
        setText (d, "targetFPS", c.fps);
        d.prepareToPlay (c.rate, 512);
        EXPECT_EQ (d.getFFTSize(), juce::String (c.fftSize).getIntValue());
        EXPECT_EQ (d.getHopSize(), c.hop);
        // The real frame rate follows from the hop, not from the target: 1024 points at a target
        // of 10 fps give 48000 / 1024 = 46.875 frames per second. Without a sample rate it is 0.
        EXPECT_DOUBLE_EQ (d.getFrameRate(), c.rate > 0.0 ? c.rate / c.hop : 0.0);
    }
}

TEST (FFTDisplay, NoFrameRateOrSampleRateStillAdvancesFrameByFrame)
{
    for (const auto rate : {48000.0, 0.0})
    {
        FFTDisplay d;
        setText (d, "fftSize", "256");
        // Each pass leaves out one of the two: first the target rate is 0 at 48 kHz, then the
        // sample rate is 0 with a target of 60.
        setText (d, "targetFPS", rate > 0.0 ? "0" : "60");
        d.prepareToPlay (rate, 512);

        juce::AudioBuffer<float> buffer (2, 1000);
        kelotest::fillSine (buffer, 48000.0, 1000.0);
        for (int i = 0; i < 4; ++i)
            process (d, buffer); // returns: the copying loop advances
        // With the hop equal to the FFT size, 4000 samples hold 15 whole frames of 256; the 160
        // left over make none.
        EXPECT_EQ (d.getFrameCounter(), 4000 / 256);
    }
}

TEST (FFTDisplay, NewTargetFrameRateWaitsForTheNextReset)
{
    FFTDisplay d;
    d.prepareToPlay (sampleRate, 512);
    // A size of 4096 leaves room for the hops of both targets, 1600 and 800. At 1024 points the
    // limit would cut the first one and blur the difference.
    setText (d, "fftSize", "4096");
    EXPECT_EQ (d.getHopSize(), 1600); // 30 fps

    setText (d, "targetFPS", "60");
    EXPECT_EQ (d.getHopSize(), 1600);
    // A new FFT size resets the analyser at once, and that reset also picks up the 60 fps set
    // before: 48000 / 60 = 800.
    setText (d, "fftSize", "2048");
    EXPECT_EQ (d.getFFTSize(), 2048);
    EXPECT_EQ (d.getHopSize(), 800);
}

TEST (FFTDisplay, LeavesTheAudioUnchanged)
{
    FFTDisplay d;
    d.prepareToPlay (sampleRate, 512);
    // The block is longer than the 512 samples announced in prepareToPlay, and its noise comes
    // from a fixed seed, so a failure can be repeated. The comparison is exact: even a rounding
    // difference would count as a change.
    juce::AudioBuffer<float> buffer (2, 700), original;
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    original.makeCopyOf (buffer);
    process (d, buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (FFTDisplay, AmplitudeRangeInDecibelsAndAnInvalidRangeEmptiesTheNextLayout)
{
    FFTDisplay d;
    d.prepareToPlay (sampleRate, 512);
    d.setDisplayArea (logAxis (20.0f, 20000.0f), 400.0f, 200.0f);

    setText (d, "ampMin", "-96.00");
    setText (d, "ampMax", "+24.00");
    setText (d, "ampSkew", "0.800");
    {
        const juce::ScopedLock sl (d.getLock());
        EXPECT_FALSE (d.isRangeInvalid());
        EXPECT_NEAR (d.getAmplitudeRange().start, -96.0f, 1.0e-3f);
        EXPECT_NEAR (d.getAmplitudeRange().end, 24.0f, 1.0e-3f);
        EXPECT_NEAR (d.getAmplitudeRange().skew, 0.8f, 1.0e-3f);
        EXPECT_FALSE (d.getBands().empty());
    }

    // Minimum not below maximum: invalid at once, the range kept, the bands
    // emptied only by the next reset.
    setText (d, "ampMin", "+24.00");
    {
        // Both limits are now +24 dB, so equal limits already count as invalid. The last valid
        // range, from -96 dB, stays in place for whoever is still drawing.
        const juce::ScopedLock sl (d.getLock());
        EXPECT_TRUE (d.isRangeInvalid());
        EXPECT_NEAR (d.getAmplitudeRange().start, -96.0f, 1.0e-3f);
        EXPECT_FALSE (d.getBands().empty());
    }
    d.reset();
    EXPECT_TRUE (d.getBands().empty());

    // Silence (gain 0) counts as -100 dB.
    setText (d, "ampMin", "-inf");
    // A valid pair clears the flag straight away, without another reset.
    EXPECT_FALSE (d.isRangeInvalid());
    EXPECT_NEAR (d.getAmplitudeRange().start, -100.0f, 1.0e-3f);
}

TEST (FFTDisplay, NoBandsWithoutADisplayArea)
{
    FFTDisplay d;
    d.prepareToPlay (sampleRate, 512);
    EXPECT_TRUE (d.getBands().empty());
    // A width alone is not enough: with a height of 0 there is still nothing to lay out.
    d.setDisplayArea (linearAxis(), 300.0f, 0.0f);
    EXPECT_TRUE (d.getBands().empty());

    int clock = 0;
    feedSine (d, 1000.0, 0.5f, 4096, clock);
    EXPECT_GT (d.getFrameCounter(), 0) << "frames are analysed all the same";
}

TEST (FFTDisplay, BinCentredSineOfAmplitudeOneGivesHalfInEveryWindow)
{
    for (const char* windowing : {"Rectangular", "Hann", "Hamming", "Blackman", "Blackman-Harris", "Kaiser"})
    {
        SCOPED_TRACE (windowing);
        FFTDisplay d;
        setText (d, "fftSize", "1024");
        setText (d, "windowingMethod", windowing);
        setText (d, "windowingBeta", "4");
        setText (d, "targetFPS", "10");
        d.prepareToPlay (sampleRate, 512);
        d.setDisplayArea (linearAxis(), 1024.0f, 100.0f); // two pixels per bin: no merging
        // 1024 real samples give 1024 / 2 + 1 = 513 bins, from 0 Hz to Nyquist. With two pixels
        // between neighbours, above the default minimum of one, each keeps a band of its own.
        ASSERT_EQ (d.getBands().size(), 513u);

        constexpr int bin = 128; // 6 kHz
        int clock = 0;
        // 128 whole periods fit the frame, so the sine falls exactly on its bin. Its amplitude
        // splits between the positive and the mirrored negative frequency, hence 0.5. That the
        // windows agree shows that their differing gains are divided out. The 1024 samples fill
        // one frame, since the hop is limited to the FFT size.
        feedSine (d, bin * sampleRate / 1024.0, 1.0f, 1024, clock);
        ASSERT_EQ (d.getFrameCounter(), 1);
        EXPECT_NEAR (levelOfBin (d, bin), 0.5f, 2.0e-3f);
        // Bin 64 lies far from the sine, so a noticeable level there would be leakage from the
        // window.
        EXPECT_LT (levelOfBin (d, bin / 2), 0.01f);
    }
}

TEST (FFTDisplay, AttackHoldAndReleaseByFrames)
{
    FFTDisplay d;
    setText (d, "fftSize", "1024");
    setText (d, "windowingMethod", "Rectangular");
    setText (d, "targetFPS", "10"); // hop 1024: every frame sees fresh samples
    setText (d, "attack", "0.000");
    setText (d, "hold", "100.000");
    setText (d, "release", "150.000");
    d.prepareToPlay (sampleRate, 512);
    d.setDisplayArea (linearAxis(), 1024.0f, 100.0f);

    const auto frameRate = sampleRate / 1024.0;
    const auto holdFrames = (int) std::lround (0.1 * frameRate); // 5
    // The release time is a half-life: at 46.875 frames per second, 150 ms are 7.03 frames, so
    // each frame multiplies the level by 2^(-1 / 7.03), about 0.906.
    const auto release = std::exp (-std::log (2.0) / (0.15 * frameRate));
    ASSERT_EQ (holdFrames, 5);

    constexpr int bin = 64;
    int clock = 0;
    feedSine (d, bin * sampleRate / 1024.0, 1.0f, 1024, clock);
    ASSERT_NEAR (levelOfBin (d, bin), 0.5f, 1.0e-3f) << "attack 0 jumps to the target";
    const auto top = levelOfBin (d, bin);

    for (int frame = 1; frame <= 20; ++frame)
    {
        feedSine (d, 1000.0, 0.0f, 1024, clock); // silence
        // Frames 1 to 4 keep the peak. Frame 5 is the first to fall, by one release factor, and
        // frame 20 has fallen by 16 of them.
        const auto expected = frame < holdFrames ? top : top * std::pow (release, frame - holdFrames + 1);
        EXPECT_NEAR (levelOfBin (d, bin), expected, 1.0e-5) << "frame " << frame;
        const juce::ScopedLock sl (d.getLock());
        for (const auto& band : d.getBands())
        {
            if (band.firstBin == bin)
            {
                // The counter goes on past the hold time while the band falls; it isn't stopped at
                // 5.
                EXPECT_EQ (band.holdCounter, frame);
            }
        }
    }

    // A new rise jumps back at once.
    feedSine (d, bin * sampleRate / 1024.0, 1.0f, 1024, clock);
    EXPECT_NEAR (levelOfBin (d, bin), 0.5f, 1.0e-3f);
}

TEST (FFTDisplay, BandsMergeToTheMinimumSpacingAndEnterFromBeyondTheLeftEdge)
{
    FFTDisplay d;
    setText (d, "fftSize", "2048");
    d.prepareToPlay (sampleRate, 512);

    for (const auto minPixels : {0.5f, 1.0f, 3.0f})
    {
        SCOPED_TRACE (minPixels);
        setText (d, "minPixelsPerBand", juce::String (minPixels));
        const auto width = 600.0f;
        // Lays the bands out anew with the spacing just set. The lock below is taken only
        // afterwards and held for as long as the reference to the bands is in use.
        d.setDisplayArea (logAxis (40.0f, 16000.0f), width, 200.0f);

        const juce::ScopedLock sl (d.getLock());
        const auto& bands = d.getBands();
        ASSERT_GT (bands.size(), 10u);

        // Bins are covered without gaps from the first band to the last.
        for (size_t i = 1; i < bands.size(); ++i)
        {
            EXPECT_EQ (bands[i].firstBin, bands[i - 1].lastBin + 1) << i;
            EXPECT_LE (bands[i].firstBin, bands[i].lastBin);
        }
        // Two bands lie left of the range (40 Hz is bin 1.7), the last one reaches the right edge.
        EXPECT_EQ (bands[0].firstBin, 0);
        // Bands left of the range share x = -1 whatever their distance, so a curve drawn through
        // them enters from just outside the edge.
        EXPECT_EQ (bands[0].x, -1.0f);
        EXPECT_EQ (bands[1].x, -1.0f);
        EXPECT_GE (bands[2].x, 0.0f);
        EXPECT_GE (bands.back().x, width);
        EXPECT_EQ (bands.back().firstBin, bands.back().lastBin) << "the last band stays as built";

        // Neighbours inside the range keep the minimum spacing (the last pair is never merged).
        for (size_t i = 2; i + 2 < bands.size(); ++i)
            EXPECT_GE (bands[i + 1].x - bands[i].x, minPixels) << i;

        // A merged band sits at the geometric mean of its outer bins.
        int merged = 0;
        // The geometric mean is the middle on a logarithmic axis. Bins 4 to 9, for instance, would
        // sit at bin 6, which at 48000 / 2048 = 23.4 Hz per bin is 140.6 Hz.
        for (const auto& band : bands)
        {
            if (band.lastBin > band.firstBin)
            {
                ++merged;
                EXPECT_NEAR (band.frequency, std::sqrt ((double) band.firstBin * band.lastBin) * sampleRate / 2048.0, 1.0e-2);
            }
        }
        // The axis spreads a factor of 400 over 600 pixels, so near 16 kHz, around bin 682,
        // neighbouring bins lie only about 0.15 pixels apart.
        if (minPixels >= 1.0f)
        {
            EXPECT_GT (merged, 0) << "2048 points crowd the top octaves of a log axis";
        }
    }
}

TEST (FFTDisplay, OnlyTheTwoBandsNextToTheRangeStayLeftOfIt)
{
    // 128 points at 48 kHz: 375 Hz per bin. From 1500 Hz bins 0 to 3 lie left
    // of the range; 1 pixel per bin, half a pixel minimum: nothing merges.
    FFTDisplay d;
    setText (d, "fftSize", "128");
    setText (d, "minPixelsPerBand", "0.50");
    d.prepareToPlay (sampleRate, 512);
    d.setDisplayArea ({1500.0f, 24000.0f}, 60.0f, 10.0f);

    const auto& bands = d.getBands();
    // Of the 65 bins, 0 and 1 are dropped, as two bands left of the range are enough to lead a
    // curve in.
    ASSERT_EQ (bands.size(), 63u); // bins 2 .. 64
    EXPECT_EQ (bands[0].firstBin, 2);
    EXPECT_EQ (bands[0].x, -1.0f);
    EXPECT_EQ (bands[1].firstBin, 3);
    EXPECT_EQ (bands[1].x, -1.0f);
    EXPECT_EQ (bands[2].firstBin, 4);
    EXPECT_FLOAT_EQ (bands[2].x, 0.0f);
    // Bin 5 is 1875 Hz, 375 Hz above the start. The range of 22500 Hz over 60 pixels makes that
    // one pixel, and bin 64 at 24000 Hz lands on the right edge.
    EXPECT_FLOAT_EQ (bands[3].x, 60.0f / 60.0f);
    EXPECT_FLOAT_EQ (bands.back().x, 60.0f);
}

TEST (FFTDisplay, ProcessingAllocatesNothing)
{
    FFTDisplay d;
    setText (d, "fftSize", "4096");
    setText (d, "targetFPS", "60");
    d.prepareToPlay (sampleRate, 512);
    d.setDisplayArea (logAxis (20.0f, 20000.0f), 500.0f, 200.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    int clock = 0;
    // Counting starts once the buffer and the analyser are set up, since those may allocate.
    // Everything in the loop below has to do without, filling the buffer included.
    kelotest::ScopedAllocationCounter counter;
    for (int block = 0; block < 40; ++block)
    {
        kelotest::fillSine (buffer, sampleRate, 440.0, 0.5f, clock);
        clock += 512;
        process (d, buffer);
    }
    EXPECT_EQ (counter.getCount(), 0u);
    // Guards against an empty success: 20480 samples at a hop of 800 are enough for well over ten
    // frames, so the transform itself ran while allocations were counted.
    EXPECT_GT (d.getFrameCounter(), 10);

    // A reset with unchanged sizes (a graph switching the node back on) allocates nothing either.
    kelotest::ScopedAllocationCounter resetCounter;
    d.reset();
    EXPECT_EQ (resetCounter.getCount(), 0u);
}

TEST (FFTDisplay, ReadersAndSettersOnAnotherThreadWhileAudioRuns)
{
    FFTDisplay d;
    setText (d, "fftSize", "512");
    d.prepareToPlay (sampleRate, 256);
    d.setDisplayArea (logAxis (20.0f, 20000.0f), 300.0f, 100.0f);

    constexpr int numBlocks = 400;
    std::atomic<int> blocksDone{0};
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           kelotest::fillSine (buffer, sampleRate, 1000.0, 0.5f);
                           juce::MidiBuffer midi;
                           for (int i = 0; i < numBlocks; ++i)
                           {
                               d.processBlock (buffer, midi);
                               // Stored after the block is done, so the loop on the other thread
                               // ends only once the last block has been processed.
                               blocksDone = i + 1;
                           } });

    // The message thread's side: read the bands, lay them out anew, change the size.
    float sum = 0.0f;
    for (int i = 0; blocksDone < numBlocks; ++i)
    {
        // Adding up what is read forces the values to be used, and a single NaN or infinity among
        // them would still show in the sum at the end.
        const auto& frame = d.readFrame();
        for (int b = 0; b < frame.numBands; ++b)
            sum += frame.level[(size_t) b] + frame.x[(size_t) b];
        // The width goes from 300 to 650 pixels in steps of 50, so the number of bands keeps
        // changing under the running analysis. The size below alternates between 1024 and 512
        // points at its own pace, which mixes the two kinds of change.
        if (i % 50 == 0)
            d.setDisplayArea (logAxis (20.0f, 20000.0f), 300.0f + (float) (i % 400), 100.0f);
        if (i % 70 == 0)
            setText (d, "fftSize", i % 140 == 0 ? "1024" : "512");
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE (std::isfinite (sum));

    // A slow run may have restarted the analysis before any frame was done: once
    // the setters are quiet, it analyses again.
    juce::AudioBuffer<float> buffer (2, 256);
    kelotest::fillSine (buffer, sampleRate, 1000.0, 0.5f);
    juce::MidiBuffer midi;
    // 16 blocks of 256 are 4096 samples, four whole frames even at the larger size of 1024 that
    // the loop may have left behind.
    for (int i = 0; i < 16; ++i)
        d.processBlock (buffer, midi);
    EXPECT_GT (d.getFrameCounter(), 0);
}

TEST (FFTDisplay, PublishedFrameIsTheAnalysedBandsAndReadingTakesNoLock)
{
    FFTDisplay d;
    d.prepareToPlay (sampleRate, 512);
    d.setDisplayArea (logAxis (20.0f, 20000.0f), 200.0f, 80.0f);
    int clock = 0;
    feedSine (d, 1000.0, 0.5f, 8192, clock);

    // The lock held elsewhere, as by a reset in progress: the readers still return.
    std::promise<void> held, release;
    std::thread other ([&]
                       {
                           const juce::ScopedLock sl (d.getLock());
                           held.set_value();
                           release.get_future().wait(); });
    held.get_future().wait();
    // Reads on a thread of its own, so that a reader that did block would run into the time limit
    // rather than hang the test.
    auto reading = std::async (std::launch::async, [&]
                               { return std::make_pair (d.readFrame().numBands, d.getPublishedFrameCount()); });
    // Kept for later instead of asserted here: a fatal failure would leave the test while the
    // other thread still holds the lock and has not been joined.
    const bool returned = reading.wait_for (std::chrono::milliseconds (kelotest::generousWaitMs)) == std::future_status::ready;

    // Meanwhile a block neither waits nor analyses.
    juce::AudioBuffer<float> buffer (2, 4096);
    kelotest::fillSine (buffer, sampleRate, 1000.0, 0.5f, clock);
    const auto framesBefore = d.getPublishedFrameCount();
    process (d, buffer);
    EXPECT_EQ (d.getPublishedFrameCount(), framesBefore) << "a block left out while a reset holds the lock";

    release.set_value();
    other.join();
    ASSERT_TRUE (returned) << "a reader waited for the analyser's lock";

    const auto& frame = d.readFrame();
    const juce::ScopedLock sl (d.getLock());
    const auto& bands = d.getBands();
    // The number of bands is settled first, because the loop below indexes the frame's arrays by
    // the analyser's bands. The block left out above changed neither side.
    ASSERT_EQ (frame.numBands, (int) bands.size());
    ASSERT_GT (frame.numBands, 10);
    EXPECT_EQ (frame.frameCounter, d.getFrameCounter());
    EXPECT_FLOAT_EQ (frame.areaHeight, 80.0f);
    EXPECT_FLOAT_EQ (frame.rangeStart, -50.0f);
    EXPECT_FLOAT_EQ (frame.rangeEnd, 0.0f);
    for (size_t i = 0; i < bands.size(); ++i)
    {
        EXPECT_EQ (frame.x[i], bands[i].x);
        EXPECT_EQ (frame.level[i], bands[i].level);
    }
}

TEST (FFTDisplay, AudioThreadNeverFindsTheLockTakenWhileTheDisplayReads)
{
    FFTDisplay d;
    setText (d, "fftSize", "512");
    setText (d, "targetFPS", "60");
    d.prepareToPlay (sampleRate, 64);
    d.setDisplayArea (logAxis (20.0f, 20000.0f), 300.0f, 100.0f);

    constexpr int numBlocks = 6000;
    std::atomic<bool> done{false};
    // A plain int is enough: only the audio thread writes it, and it is read after the join.
    int busy = 0;
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 64);
                           juce::MidiBuffer midi;
                           int clock = 0;
                           for (int i = 0; i < numBlocks; ++i)
                           {
                               kelotest::fillSine (buffer, sampleRate, 2000.0, 0.5f, clock);
                               clock += 64;
                               // A probe just before each block: if reading a frame took the lock,
                               // some of the 6000 tries would find it held. No setter runs
                               // meanwhile, so the reader is the only one who could hold it.
                               if (!d.getLock().tryEnter())
                                   ++busy;
                               else
                                   d.getLock().exit();
                               d.processBlock (buffer, midi);
                           }
                           done = true; });

    // Each frame read whole: one sine, so every band's level lies between 0 and its peak.
    float highest = 0.0f;
    // No count is negative, so the first look reads whatever is there; after that, a frame is read
    // only when the count has moved.
    std::int64_t lastCount = -1;
    while (!done)
    {
        const auto count = d.getPublishedFrameCount();
        if (count == lastCount)
            continue;
        lastCount = count;
        const auto& frame = d.readFrame();
        for (int b = 0; b < frame.numBands; ++b)
        {
            ASSERT_GE (frame.level[(size_t) b], 0.0f);
            highest = std::max (highest, frame.level[(size_t) b]);
        }
    }
    audio.join();

    EXPECT_EQ (busy, 0);
    // The lower bound shows that the sine did arrive. An amplitude of 1 on a bin's centre gives
    // 0.5, so this one of 0.5 stays near 0.25, and a level above 0.51 could only come from a
    // damaged frame.
    EXPECT_GT (highest, 0.1f);
    EXPECT_LE (highest, 0.51f);
}
