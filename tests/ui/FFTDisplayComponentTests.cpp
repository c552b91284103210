/*
 * Feeds sine blocks to the analyser and checks how its display polls for frames, turns bands into
 * points, joins them into a curve and paints it. The analyser counts frames and holds the bands;
 * the display compares the counter on each poll and reads its points on request. Tests take the
 * analyser's lock when they read its bands or counter themselves, but the display has to manage
 * without it, as the last test proves by holding that lock on another thread.
 */
#include "support/TestHelpers.h"
#include "ui/FFTDisplayComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;

/** An analyser with the EQ view's logarithmic axis over a 200 × 100 area. */
class FFTDisplayComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        analyser.setPlayConfigDetails (2, 2, sampleRate, 512);
        analyser.prepareToPlay (sampleRate, 512);
        // The two functions are inverses on a logarithmic axis: position 0.5 gives 20 × √1000,
        // about 632 Hz, and that frequency maps back to 0.5.
        analyser.setDisplayArea ({20.0f, 20000.0f,
                                  [] (float s, float e, float p)
                                  { return s * std::pow (e / s, p); },
                                  [] (float s, float e, float v)
                                  { return std::log (v / s) / std::log (e / s); }},
                                 200.0f, 100.0f);
    }

    // Sends whole blocks of 512, rounding up, so 600 samples would become two blocks. The clock
    // runs on across blocks and calls so that the sine continues without a jump.
    void feedSine (double frequency, float amplitude, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int done = 0; done < numSamples; done += 512)
        {
            kelotest::fillSine (buffer, sampleRate, frequency, amplitude, clock);
            clock += 512;
            analyser.processBlock (buffer, midi);
        }
    }

    void setText (const char* id, const juce::String& text)
    {
        auto* p = analyser.findParameter (id);
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (p->getValueForText (text));
    }

    FFTDisplay analyser;
    int clock = 0;
};
} // namespace

TEST_F (FFTDisplayComponentTest, PollsSixtyTimesASecondAndNoticesOnlyNewFrames)
{
    FFTDisplayComponent display (analyser);
    // Whole-number division makes this 16 milliseconds.
    EXPECT_EQ (display.getPollIntervalMs(), 1000 / 60);

    // The first poll only sets a baseline, whatever the counter holds at that time.
    display.poll();
    const auto first = display.getLastFrameCount();
    display.poll();
    EXPECT_EQ (display.getLastFrameCount(), first); // audio stopped: nothing new

    feedSine (1000.0, 0.5f, 8192);
    display.poll();
    const juce::ScopedLock sl (analyser.getLock());
    EXPECT_EQ (display.getLastFrameCount(), analyser.getFrameCounter());
    EXPECT_GT (display.getLastFrameCount(), first);
}

TEST_F (FFTDisplayComponentTest, OnePointPerBandOnTheAnalysersAmplitudeAxis)
{
    FFTDisplayComponent display (analyser);
    feedSine (1000.0, 0.5f, 16384);

    const auto points = display.readPoints();
    const juce::ScopedLock sl (analyser.getLock());
    const auto& bands = analyser.getBands();
    // The loop below indexes both lists together, so their sizes must agree first.
    ASSERT_EQ ((size_t) points.size(), bands.size());
    ASSERT_GT (points.size(), 2);

    const auto& range = analyser.getAmplitudeRange();
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto level = bands[i].level;
        // A level of 0 has no logarithm and is taken as -100 dB; a level of 0.5 gives about -6 dB.
        const auto db = level > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
        const auto clamped = std::clamp (db, range.start, range.end);
        // The axis is flipped for the screen: the top of the range is y 0 and the bottom y 100.
        const auto expectedY = (1.0f - std::clamp (range.convertTo0to1 (clamped), 0.0f, 1.0f)) * 100.0f;
        EXPECT_FLOAT_EQ (points[(int) i].x, bands[i].x);
        EXPECT_NEAR (points[(int) i].y, expectedY, 1e-3) << i;
    }

    // The tone's band rises above the floor; the top of the range would be y 0.
    const auto highest = std::min_element (points.begin(), points.end(), [] (auto a, auto b)
                                           { return a.y < b.y; });
    // Since y grows downwards, the loudest band is the point with the smallest y.
    EXPECT_LT (highest->y, 100.0f);
}

TEST_F (FFTDisplayComponentTest, NoAreaOrNoBandsGiveAnEmptyCurve)
{
    // This analyser has neither a display area nor audio, so there is nothing to place on the
    // axis.
    FFTDisplay unplaced;
    FFTDisplayComponent display (unplaced);
    EXPECT_TRUE (display.readPoints().isEmpty());
    EXPECT_TRUE (display.createCurve().getBounds().isEmpty());
}

TEST_F (FFTDisplayComponentTest, ZeroCurveFactorsGiveStraightSegmentsThroughThePoints)
{
    setText (FFTDisplay::Ids::curveFactorX, "0");
    setText (FFTDisplay::Ids::curveFactorY, "0");
    FFTDisplayComponent display (analyser);
    feedSine (1000.0, 0.5f, 16384);

    const auto points = display.readPoints();
    const auto curve = display.createCurve();
    // Every point lies on the path: with flat tangents the segments pass through them.
    for (const auto& p : points)
    {
        juce::Point<float> nearest;
        curve.getNearestPoint (p, nearest);
        // The small tolerance allows for the path being measured through short straight pieces.
        EXPECT_LT (nearest.getDistanceFrom (p), 0.05f) << p.toString();
    }
}

TEST_F (FFTDisplayComponentTest, DrawsInsideTheFrameAndLeavesTheBottomStripFree)
{
    FFTDisplayComponent display (analyser);
    display.setBounds (0, 0, 200, 100);
    display.setVisible (true);
    feedSine (1000.0, 0.5f, 16384);

    const auto image = display.createComponentSnapshot (display.getLocalBounds());
    int drawn = 0;
    for (int y = 0; y < 100; ++y)
    {
        for (int x = 0; x < 200; ++x)
        {
            const bool ink = image.getPixelAt (x, y).getAlpha() > 0;
            drawn += ink ? 1 : 0;
            // The margin is two pixels at the left, top and right, and the taller free strip at
            // the bottom.
            if (y >= 100 - FFTDisplayComponent::clippedBottom || x < 2 || y < 2 || x >= 198)
            {
                EXPECT_FALSE (ink) << x << "," << y;
            }
        }
    }
    // Without this count an empty image would pass all the checks above.
    EXPECT_GT (drawn, 50);

    display.setVisible (false);
    // A hidden component may give no image at all or a transparent one; both are accepted.
    EXPECT_TRUE (display.createComponentSnapshot (display.getLocalBounds()).isNull() || display.createComponentSnapshot (display.getLocalBounds()).getPixelAt (100, 50).getAlpha() == 0);
    display.setVisible (true);

    // Disabled (here through its parent): nothing is drawn.
    juce::Component parent;
    parent.addAndMakeVisible (display);
    // JUCE treats a component as disabled when its parent is, so the display's own flag stays
    // untouched.
    parent.setEnabled (false);
    const auto disabled = display.createComponentSnapshot (display.getLocalBounds());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (disabled.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (FFTDisplayComponentTest, PollingAndPaintingTakeNoLockTheAudioThreadTakes)
{
    FFTDisplayComponent display (analyser);
    display.setSize (200, 100);
    feedSine (1000.0, 0.5, 8192);
    // Read before the locks are taken; no audio follows, so the points read later must be equal.
    const auto expected = display.readPoints();
    ASSERT_FALSE (expected.isEmpty());

    // Both the analyser's lock and the processing lock held elsewhere, as by a block in progress.
    std::promise<void> held, release;
    std::thread audio ([&]
                       {
                           const juce::ScopedLock processing (analyser.getCallbackLock());
                           const juce::ScopedLock analysis (analyser.getLock());
                           held.set_value();
                           release.get_future().wait(); });
    // Waits until the other thread really holds both locks; otherwise the display could finish
    // before there was anything to block it.
    held.get_future().wait();
    // The display runs on a thread of its own, so if it blocks, the timed wait below reports it
    // instead of hanging.
    auto drawn = std::async (std::launch::async, [&]
                             {
                                 display.poll();
                                 juce::Image image (juce::Image::ARGB, 200, 100, true);
                                 juce::Graphics g (image);
                                 display.paint (g);
                                 return display.readPoints(); });
    const bool returned = drawn.wait_for (std::chrono::milliseconds (kelotest::generousWaitMs)) == std::future_status::ready;
    // The locks are released and the thread joined before the assertion. Returning early with the
    // thread still joinable would end the whole program, and a blocked display task would never
    // finish.
    release.set_value();
    audio.join();
    ASSERT_TRUE (returned) << "the display waited for a lock the audio thread takes";
    EXPECT_EQ (drawn.get(), expected);
}
