/*
 * Drives the volume meter widgets against a real meter processor. The helpers set parameters and
 * push constant blocks through processBlock; a test then calls timerCallback by hand, which polls
 * the meter and hands changes to the widget, or renders the widget and reads its pixels. Levels
 * fall with real time once blocks stop, so the timing tests compare with bounds instead of exact
 * values. One test holds the processing lock on a second thread while the widgets poll and paint.
 */
#include "UiTestSupport.h"
#include "dsp/Clock.h"
#include "dsp/VolumeMeter.h"
#include "ui/KeloLookAndFeel.h"
#include "ui/SimpleVolumeMeter.h"
#include "ui/SpriteVolumeMeter.h"
#include "ui/VolumeMeterEditor.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

namespace
{
// Takes the value in the parameter's own units. setValue alone does not call the parameter's
// listeners, so they are told afterwards, when the new value is already in place.
void setPlain (zufx::VolumeMeter& meter, const char* id, float plain)
{
    auto* p = meter.findParameter (id);
    const auto v = p->convertTo0to1 (plain);
    p->setValue (v);
    p->sendValueChangedMessageToListeners (v);
}

// One block of 64 samples with the same constant in both channels, run on the calling thread, so
// processing is over when this returns.
void feed (zufx::VolumeMeter& meter, float value)
{
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, 64);
    juce::MidiBuffer midi;
    meter.processBlock (buffer, midi);
}

std::unique_ptr<zufx::VolumeMeter> makeMeter (int kind, int scaleMode)
{
    auto meter = std::make_unique<zufx::VolumeMeter> (
        kind, kind == zufx::VolumeMeter::gainReductionMeter ? zufx::VolumeMeter::gainReductionScaleTable()
                                                            : zufx::VolumeMeter::ScaleTable{});
    meter->prepareToPlay (48000.0, 64);
    auto* mode = meter->findParameter (zufx::VolumeMeter::scaleModeId);
    const auto v = mode->convertTo0to1 ((float) scaleMode);
    mode->setValue (v);
    mode->sendValueChangedMessageToListeners (v);
    return meter;
}

// Records what the base class passes on: how often setLevel was called and the last value. The -1
// marks that none has arrived.
struct CountingMeter : juce::Component, VolumeMeterBase
{
    CountingMeter()
        : VolumeMeterBase (this)
    {
    }
    void setLevel (float l) override
    {
        ++changes;
        last = l;
    }
    int changes = 0;
    float last = -1.0f;
};
} // namespace

TEST (SpriteVolumeMeter, ScalesPickTheFrameAlongTheSheet)
{
    using Meter = zufx::VolumeMeter;
    // Frames run from 0 to 127. An input of 0.1 is -20 dB, so the position is (-20 + 50) / 50 =
    // 0.6, giving frame 76; an input of 2 is about 6 dB of reduction, position 0.4, giving 51. An
    // input past the table's end stays on the last frame.
    const struct
    {
        const char* what;
        int kind, scaleMode;
        float input;
        int frame;
    } cases[] = {
        {"linear from -50 dB's factor to 1", Meter::levelMeter, Meter::linearScale, 0.5f, 63},
        {"decibel -50..0 at -20 dB", Meter::levelMeter, Meter::decibelScale, 0.1f, 76},
        {"decibel, full scale", Meter::levelMeter, Meter::decibelScale, 1.0f, 127},
        {"decibel, silence", Meter::levelMeter, Meter::decibelScale, 0.0f, 0},
        {"table at 6 dB of reduction", Meter::gainReductionMeter, Meter::customScale, 2.0f, 51},
        {"table beyond its end", Meter::gainReductionMeter, Meter::customScale, 1000.0f, 127},
    };
    for (const auto& c : cases)
    {
        auto meter = makeMeter (c.kind, c.scaleMode);
        for (auto* sheet : {"vmeter", "hmeter"})
        {
            SpriteVolumeMeter widget;
            widget.setSprite (sheet);
            widget.setMeter (meter.get(), 1);
            feed (*meter, c.input);
            widget.timerCallback();
            // The sheet's direction decides which index moves; the other has to stay 0.
            const bool vertical = juce::String (sheet) == "vmeter";
            EXPECT_EQ (vertical ? widget.frameRow : widget.frameColumn, c.frame) << c.what << " " << sheet;
            EXPECT_EQ (vertical ? widget.frameColumn : widget.frameRow, 0) << c.what;
        }
    }
}

TEST (SpriteVolumeMeter, RedWithoutSourceOrWithAnEmptyRange)
{
    SpriteVolumeMeter widget;
    widget.setSprite ("vmeter");
    widget.setSize (4, 20);
    EXPECT_EQ (kelotest::renderAtScale (widget).getPixelAt (2, 10), juce::Colour (0xffff0000));

    auto meter = makeMeter (zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::linearScale);
    widget.setMeter (meter.get(), 0);
    EXPECT_NE (kelotest::renderAtScale (widget).getPixelAt (2, 10), juce::Colour (0xffff0000));
    setPlain (*meter, zufx::VolumeMeter::minId, 2.0f); // min above max
    EXPECT_EQ (kelotest::renderAtScale (widget).getPixelAt (2, 10), juce::Colour (0xffff0000));
}

TEST (VolumeMeterBase, OnlyRealChangesReachTheWidgetAndTheMeterFallsWhenAudioStops)
{
    auto meter = makeMeter (zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::linearScale);
    setPlain (*meter, zufx::VolumeMeter::releaseId, 100.0f);
    setPlain (*meter, zufx::VolumeMeter::holdId, 0.0f);

    CountingMeter widget;
    widget.timerCallback();
    EXPECT_EQ (widget.changes, 0) << "no source";
    widget.setMeter (meter.get(), 0);
    widget.timerCallback();
    EXPECT_EQ (widget.changes, 1) << "the first reading always counts";
    widget.timerCallback();
    EXPECT_EQ (widget.changes, 1) << "an unchanged position does not";

    // Halving every 100 ms once 100 ms have passed; the times taken around the block and the
    // reading bound it however late the reading comes.
    const auto fedAt = zufx::Clock::milliseconds();
    feed (*meter, 1.0f);
    widget.timerCallback();
    const auto readAt = zufx::Clock::milliseconds();
    EXPECT_LE (widget.last, 1.0f);
    // Two milliseconds of slack are added to the measured time. A reading 50 ms after the block
    // must exceed 1 - 0.0001; one after 298 ms, with 200 ms of decay, only 0.25 - 0.0001.
    EXPECT_GT (widget.last, std::pow (0.5, std::max (0.0, readAt - fedAt + 2.0 - 100.0) / 100.0) - 1.0e-4)
        << "within 100 ms of a block: no decay";
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    widget.timerCallback();
    // At most a quarter after 300 ms.
    EXPECT_LE (widget.last, 0.2501f);
    EXPECT_EQ (widget.changes, 3);
}

TEST (SimpleVolumeMeter, RoundedBarInTheMeterColourOrRed)
{
    using M = SimpleMultiVolumeMeter<1>;
    const juce::Rectangle<int> bar (10, 20, 40, 100);
    // A quarter of the bar's length along the direction, measured from the named side: from the
    // right x is 10 + 40 - 10 = 40, from the bottom y is 20 + 100 - 25 = 95. A direction outside
    // the four, such as 7, fills the whole bar.
    const struct
    {
        int direction;
        juce::Rectangle<float> filled;
    } cases[] = {
        {M::fromLeft, {10, 20, 10, 100}},
        {M::fromRight, {40, 20, 10, 100}},
        {M::fromTop, {10, 20, 40, 25}},
        {M::fromBottom, {10, 95, 40, 25}},
        {7, {10, 20, 40, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (M::filledArea (bar, c.direction, 0.25f), c.filled) << c.direction;

    KeloLookAndFeel laf;
    auto meter = makeMeter (zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::linearScale);
    SimpleVolumeMeter widget;
    widget.setLookAndFeel (&laf);
    widget.setSize (4, 308);
    widget.setMeter (meter.get());

    widget.level = 0.01f; // 3.08 high, thinner than wide
    // A bar 3.08 high would cover pixel 306, yet it stays clear: nothing is drawn there while the
    // bar is shorter than its width of 4.
    EXPECT_EQ (kelotest::renderAtScale (widget).getPixelAt (2, 306).getAlpha(), 0);
    widget.level = 0.02f;
    EXPECT_EQ (kelotest::renderAtScale (widget).getPixelAt (2, 305), juce::Colour (0xffa5deff));

    meter.reset(); // the processor goes first: red, no dangling read
    widget.timerCallback();
    EXPECT_EQ (kelotest::renderAtScale (widget).getPixelAt (2, 100), juce::Colour (0xffff0000));
    widget.setLookAndFeel (nullptr);
}

TEST (VolumeMeterBase, WidgetsPollAndPaintWithoutTheProcessingLock)
{
    auto meter = makeMeter (zufx::VolumeMeter::gainReductionMeter, zufx::VolumeMeter::customScale);
    // About 6 dB of reduction (position 0.4), falling as slowly as a meter can.
    setPlain (*meter, zufx::VolumeMeter::releaseId, 500.0f);
    feed (*meter, 2.0f);
    ASSERT_NEAR (meter->getLevel (0), 0.4f, 0.01f);

    CountingMeter sprite;
    sprite.setMeter (meter.get(), 0);
    SimpleVolumeMeter bar;
    bar.setSize (10, 40);
    bar.setMeter (meter.get());

    std::promise<void> held, release;
    std::thread audio ([&]
                       {
                           // The thread that owns this lock can enter it again, so it is held on a
                           // thread other than the polling one; otherwise a widget that took it
                           // would go unnoticed.
                           const juce::ScopedLock sl (meter->getMutex());
                           held.set_value();
                           release.get_future().wait(); });
    held.get_future().wait();
    // With no further blocks the shown level decays after 100 ms, so a slow
    // machine reads less: the widget's reading lies between these two.
    const auto before = meter->getLevel (0);
    // launch::async forces a thread of its own; a deferred call would never report ready to
    // wait_for.
    auto polled = std::async (std::launch::async, [&]
                              {
                                  sprite.timerCallback();
                                  bar.timerCallback();
                                  juce::Image image (juce::Image::ARGB, 10, 40, true);
                                  juce::Graphics g (image);
                                  bar.paint (g);
                                  return sprite.last; });
    const bool returned = polled.wait_for (std::chrono::milliseconds (kelotest::generousWaitMs)) == std::future_status::ready;
    // The lock is given back before the assertion: a failed ASSERT_TRUE leaves the test at once,
    // and leaving with audio still joinable would end the process.
    release.set_value();
    audio.join();
    ASSERT_TRUE (returned) << "a meter widget waited for the processing lock";
    const auto reading = polled.get();
    const auto after = meter->getLevel (0);
    EXPECT_GT (reading, 0.0f);
    EXPECT_LE (reading, before);
    EXPECT_GE (reading, after);
}

TEST (VolumeMeterComponent, MarksEachMarkerLevelWithAYellowLine)
{
    auto meter = makeMeter (zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::linearScale);
    setPlain (*meter, zufx::VolumeMeter::show6dBId, 0.0f);
    zufx::VolumeMeterComponent view (*meter, 0);
    view.setSize (200, 20);
    // Linear 0..1 over 200 pixels: 0.25 at x 50, 0.5 at x 100.
    meter->setMarkers ({0.25f, 0.5f});
    // The markers were set after the view was built, so painting has to pick them up.
    const auto image = kelotest::renderAtScale (view);
    const juce::Colour yellow (0xffffff00);
    EXPECT_EQ (image.getPixelAt (50, 10), yellow);
    EXPECT_EQ (image.getPixelAt (100, 10), yellow);
    // Lies between the two markers, so a view painted yellow all over would fail.
    EXPECT_NE (image.getPixelAt (75, 10), yellow);
}
