/*
 * Exercises the sprite sliders from the choice of a frame up to undo, the value pop-up, track
 * geometry and the meter beside a fader. A bound slider works in both directions: a drag writes to
 * the parameter as one undo step, and a parameter change moves the slider without recording
 * anything. Changes made on another thread reach it only once messages are pumped, so those tests
 * pump before they look. Mouse and drag callbacks are called directly instead of being simulated
 * through a window.
 */
#include "UiTestSupport.h"
#include "ui/SliderWithMeter.h"
#include "ui/ValueEditor.h"

#include <thread>

using Cell = SpriteSlider::Cell;

TEST (SpriteSlider, FrameChoiceFollowsValueLookLinesAndOrientation)
{
    const struct
    {
        const char* what;
        int columns, rows, linesPerLook, look;
        double proportion;
        bool inverted;
        Cell cell;
    } cases[] = {
        {"bottom", 2, 128, 1, 0, 0.0, false, {0, 0}},
        {"top", 2, 128, 1, 0, 1.0, false, {0, 127}},
        {"inverted top", 2, 128, 1, 0, 1.0, true, {0, 0}},
        {"inverted bottom", 2, 128, 1, 0, 0.0, true, {0, 127}},
        {"disabled look, middle", 2, 128, 1, 1, 0.5, false, {1, 64}},
        {"exact half takes the upper frame", 2, 130, 1, 0, 0.5, false, {0, 65}},
        {"just below the half", 2, 130, 1, 0, 0.4999, false, {0, 64}},
        {"two lines per look", 1, 128, 2, 0, 0.75, false, {1, 63}},
        {"two lines per look, second look", 1, 128, 2, 1, 0.75, false, {3, 63}},
        {"horizontal sheet", 128, 1, 1, 0, 1.0, false, {127, 0}},
        {"horizontal sheet, look 1", 128, 2, 1, 1, 0.25, false, {32, 1}},
        {"out of range proportion", 2, 128, 1, 0, 1.5, false, {0, 127}},
    };
    for (const auto& c : cases)
    {
        // Frames run along the longer side of the sheet; the looks are laid out across it.
        const bool vertical = c.columns < c.rows;
        EXPECT_EQ (SpriteSlider::frameFor (c.columns, c.rows, vertical, c.linesPerLook, c.look, c.proportion, c.inverted),
                   c.cell)
            << c.what;
    }
    EXPECT_EQ (SpriteSlider::frameFor (0, 0, true, 1, 0, 0.5, false), Cell{}) << "no grid, no division";
}

class SliderTest : public kelotest::ProductWithUndo
{
protected:
    juce::RangedAudioParameter& gain() { return *product->gainParameter; }
};

TEST_F (SliderTest, KnobShowsItsLookAndFollowsTheParameter)
{
    juce::Component parent;
    SpriteKnob knob;
    parent.addAndMakeVisible (knob);
    knob.setSprite ("knob");
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    knob.lookDisabled = 1;
    knob.setControlParameter (&gain(), &undo);
    setNormalised (gain(), 0.5f);
    // 0.5 * 127 = 63.5 goes up to row 64.
    EXPECT_EQ (Cell ({knob.frameColumn, knob.frameRow}), Cell ({0, 64}));
    // The knob itself stays enabled; disabling its parent is enough to switch it to the column of
    // lookDisabled, with the row unchanged.
    parent.setEnabled (false);
    EXPECT_EQ (Cell ({knob.frameColumn, knob.frameRow}), Cell ({1, 64}));
    EXPECT_EQ (kelotest::renderAtScale (knob).getPixelAt (0, 0), kelotest::fixtureCellColour (1, 64));
    EXPECT_FALSE (manager().canUndo()) << "following records nothing";

    knob.setTopLeftPosition (20, 30);
    knob.setSpriteBorder ({2, 3, 4, 5});
    // The border is given as top 2, left 3, bottom 4, right 5. So x is 20 - 3 = 17, y is 30 - 2 =
    // 28, and the 1 x 1 frame becomes 1 + 3 + 5 = 9 wide and 1 + 2 + 4 = 7 high.
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (17, 28, 9, 7)) << "grows outwards; the frame stays put";
}

TEST_F (SliderTest, OneDragIsOneNamedUndoStepAndAClickThatChangesNothingRecordsNothing)
{
    SpriteKnob knob;
    knob.setSprite ("knob");
    setNormalised (gain(), 0.2f);
    knob.setControlParameter (&gain(), &undo);

    knob.startedDragging();
    knob.stoppedDragging();
    EXPECT_FALSE (manager().canUndo()) << "a click without a change";

    knob.startedDragging();
    // Each value reaches the parameter, but all three belong to the drag's single step, so one
    // undo goes from 0.7 straight back to 0.2.
    for (double v : {0.3, 0.5, 0.7})
        knob.setValue (v, juce::sendNotificationSync);
    knob.stoppedDragging();
    EXPECT_FLOAT_EQ (gain().getValue(), 0.7f);
    EXPECT_EQ (undoNames(), juce::StringArray ("Slider change Test Gain"));

    manager().undo();
    EXPECT_FLOAT_EQ (gain().getValue(), 0.2f);
    EXPECT_NEAR (knob.getValue(), 0.2, 1e-6) << "the knob follows the undo";
    // 0.2 * 127 = 25.4 rounds to row 25, so the picture has followed the undo along with the
    // value.
    EXPECT_EQ (Cell ({knob.frameColumn, knob.frameRow}), Cell ({0, 25}));

    // Double-click returns to the default as its own step; Alt-click the same.
    manager().redo();
    knob.mouseDoubleClick (kelotest::mouseEventOn (knob));
    EXPECT_FLOAT_EQ (gain().getValue(), gain().getDefaultValue());
    // Equal names, yet two separate steps: the undo below returns to the dragged 0.7 and not to
    // 0.2.
    EXPECT_EQ (undoNames(), juce::StringArray ({"Slider change Test Gain", "Slider change Test Gain"}));
    manager().undo();
    EXPECT_FLOAT_EQ (gain().getValue(), 0.7f);

    // Without a parameter a double-click does nothing.
    SpriteKnob unbound;
    unbound.setValue (0.3);
    unbound.mouseDoubleClick (kelotest::mouseEventOn (unbound));
    EXPECT_DOUBLE_EQ (unbound.getValue(), 0.3);
}

TEST_F (SliderTest, WithoutUndoHolderChangesGoStraightToTheParameter)
{
    SpriteKnob knob;
    // Without an undo holder the parameter is still written, but no history is kept.
    knob.setControlParameter (&gain(), nullptr);
    knob.startedDragging();
    knob.setValue (0.9, juce::sendNotificationSync);
    knob.stoppedDragging();
    EXPECT_FLOAT_EQ (gain().getValue(), 0.9f);
    EXPECT_FALSE (manager().canUndo());

    // Unbound: moves freely, changes nothing.
    SpriteKnob unbound;
    unbound.setValue (0.1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (gain().getValue(), 0.9f);
}

TEST_F (SliderTest, HostChangesOnOtherThreadsArriveLaterAndRecordNothing)
{
    auto knob = std::make_unique<SpriteKnob>();
    knob->setControlParameter (&gain(), &undo);
    // Joining at once means the parameter has already changed while the knob may still be waiting
    // for the message loop to tell it.
    std::thread ([this]
                 { setNormalised (gain(), 0.8f); })
        .join();
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return std::abs (knob->getValue() - 0.8) < 1e-6; }));
    EXPECT_FALSE (manager().canUndo());

    std::thread ([this]
                 { setNormalised (gain(), 0.1f); })
        .join();
    // The knob is deleted with the second change possibly still on its way; pumping afterwards
    // shows that a late update does not reach a deleted knob.
    knob.reset();
    kelotest::pumpMessages (40);
}

TEST_F (SliderTest, ValuePopUpShowsOnPressAndHidesAfterRelease)
{
    juce::Component parent;
    parent.setSize (200, 200);
    SpriteKnob knob;
    parent.addAndMakeVisible (knob);
    knob.setSprite ("knob");
    knob.setControlParameter (&gain(), &undo);
    knob.addValueEditor (40, 50, "value-editor");

    auto* popUp = knob.getValueEditor();
    ASSERT_NE (popUp, nullptr);
    // A child would be clipped to the knob's own small area.
    EXPECT_EQ (popUp->getParentComponent(), &parent) << "a sibling, not a child";
    EXPECT_EQ (popUp->getBounds(), juce::Rectangle<int> (40, 50, 30, 12));
    EXPECT_FALSE (popUp->isVisible());
    EXPECT_EQ (popUp->editor.getText(), gain().getCurrentValueAsText());

    knob.mouseDown (kelotest::mouseEventOn (knob));
    EXPECT_TRUE (popUp->isVisible());
    knob.mouseUp (kelotest::mouseEventOn (knob));
    // Releasing only starts the timer. Its callback is called by hand so that the test need not
    // wait for it.
    EXPECT_TRUE (popUp->isTimerRunning());
    popUp->timerCallback();
    EXPECT_FALSE (popUp->isVisible());

    // A disabled (bypassed) knob moves nothing, so it shows no value either.
    knob.setEnabled (false);
    knob.mouseDown (kelotest::mouseEventOn (knob));
    EXPECT_FALSE (popUp->isVisible());
    knob.mouseUp (kelotest::mouseEventOn (knob));
}

TEST (SpriteLinearSlider, TrackGrowsTheSliderAndOnlyTheThumbTakesClicks)
{
    SpriteVerticalSlider fader;
    fader.setBounds (5, 50, 20, 100);
    // The thumb rests at y 80 for the lowest value and at y -10 for the highest. As that is 10
    // above the slider, the bounds grow by 10 at the top and both positions move down by 10, to 90
    // and 0.
    fader.setTrack ({0, 80, 20, 10}, {0, -10});
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (5, 40, 20, 110)) << "grew upwards by 10";
    EXPECT_EQ (fader.thumbAtStart, juce::Rectangle<int> (0, 90, 20, 10));
    EXPECT_EQ (fader.thumbAtEnd, juce::Point<int> (0, 0));
    EXPECT_EQ (fader.spriteBorder.getTop(), 10);
    // The sensitivity equals the thumb's travel, 90 - 0, so a full sweep of the value takes as
    // many pixels of mouse movement.
    EXPECT_EQ (fader.getMouseDragSensitivity(), 90);
    EXPECT_EQ (fader.getThumbRadius(), 10);

    fader.setValue (0.0);
    // At value 0 the thumb covers y 90 to 99, at value 1 it covers y 0 to 9; only a point inside
    // it counts as a hit.
    EXPECT_TRUE (fader.hitTest (5, 95));
    EXPECT_FALSE (fader.hitTest (5, 50)) << "the track beside the thumb passes the click on";
    fader.setValue (1.0);
    EXPECT_TRUE (fader.hitTest (5, 5));
    fader.thumbOnlyHitTest = false;
    EXPECT_TRUE (fader.hitTest (5, 50));

    SpriteHorizontalSlider across;
    across.setBounds (0, 0, 100, 20);
    // The far end of the thumb is 86 + 14 = 100, exactly the width. For a horizontal slider the
    // thumb radius is its width, for a vertical one its height.
    across.setTrack ({0, 0, 14, 20}, {86, 0});
    EXPECT_EQ (across.getBounds(), juce::Rectangle<int> (0, 0, 100, 20)) << "travel inside: no growth";
    EXPECT_EQ (across.getThumbRadius(), 14);
    EXPECT_EQ (across.getSliderBounds(), juce::Rectangle<int> (0, 0, 100, 20));
}

TEST (SliderWithMeter, BarFromTheLevelRedWithoutAWorkingSource)
{
    SliderWithMeter fader;
    fader.setSize (20, 320);
    fader.meterBounds = {7, 6, 6, 308};
    // A bar lower than the meter's width of 6 is left out altogether: 0.01 * 308 = 3.08 is
    // dropped, 0.02 * 308 = 6.16 is drawn.
    EXPECT_TRUE (fader.barFor (0.01f).isEmpty()) << "3.08 high, thinner than wide";
    const auto bar = fader.barFor (0.02f);
    EXPECT_NEAR (bar.getHeight(), 6.16f, 1e-4f);
    EXPECT_NEAR (bar.getY(), 6.0f + 0.98f * 308.0f, 1e-3f);
    fader.meterFromTop = true;
    // Growing from the top, the bar keeps the meter's upper edge whatever the level.
    EXPECT_EQ (fader.barFor (0.5f).getY(), 6.0f);

    EXPECT_EQ (kelotest::renderAtScale (fader).getPixelAt (9, 100), juce::Colour (0xffff0000));

    fader.thumbYAtZero = 300;
    fader.thumbYAtOne = 10;
    fader.setValue (0.5, juce::sendNotificationSync);
    // Halfway between 300 and 10: 300 + 0.5 * (10 - 300) = 155.
    EXPECT_EQ (fader.thumb.getY(), 155);
}
