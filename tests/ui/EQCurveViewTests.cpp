/*
 * Drives the EQ curve view with made-up mouse events and checks handle geometry, hit testing, undo
 * grouping, pop-ups, hover and the drawn pixels. A product with six knobs places the handles, an
 * undo manager records the gestures, and a parent component holds the view. Presses, drags and
 * releases go straight to the view's mouse methods, and their effect is read back from the
 * parameters and the undo history. The drawing test alters the fake response, announces it through
 * the product's broadcaster or resizes the view, and then inspects a snapshot.
 */
#include "EditorTestSupport.h"

#include "plugin/TargetedUndoManagerReference.h"
#include "support/TestHelpers.h"
#include "ui/EQCurveView.h"

#include <gtest/gtest.h>

using kelotest::mouseAt;
using kelotest::setPlain;

namespace
{
/** The view as the suite's editor places it: at (292, 272), 237 × 129, scaled against
    the reference rectangle (426, 325, 58 × 19). Handle centres at knob 0 are then x 77,
    134 and 192; 23.2 pixels per knob unit; 0 dB at y 53 and 19 pixels per 6 dB. */
class EQCurveViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        product.init();
        undo.setManager (new TargetedUndoManager (&product), true);
        parent.setBounds (0, 0, 800, 600);
        view = std::make_unique<EQCurveView> (product, undo);
        parent.addAndMakeVisible (*view);
        view->setBounds (292, 272, 237, 129);
        // The rectangle is in the parent's coordinates. Less the view's origin, its left edge 426
        // - 292 = 134 is the centre of handle 1 and its top 325 - 272 = 53 is the 0 dB line.
        view->setReferenceArea ({426, 325, 58, 19});
    }

    void TearDown() override
    {
        // The view goes first, so messages still queued are delivered while the product, undo
        // manager and parent it refers to are alive.
        view.reset();
        kelotest::pumpMessages (5);
    }

    // Calling the handlers directly skips JUCE's own bounds check, which lets a drag use positions
    // far outside the view.
    void press (juce::Point<float> p, juce::ModifierKeys mods = {}) { view->mouseDown (mouseAt (*view, p, mods)); }
    void drag (juce::Point<float> p) { view->mouseDrag (mouseAt (*view, p)); }
    void release (juce::Point<float> p) { view->mouseUp (mouseAt (*view, p)); }

    TargetedUndoManager& manager() { return *undo.getManager(); }

    kelotest::EQTestProduct product;
    TargetedUndoManagerReference undo;
    juce::Component parent;
    std::unique_ptr<EQCurveView> view;
};

// Turns the stored 0 to 1 value back into knob units, for example 0.75 into 0.5. It takes the base
// type because AudioParameterFloat keeps getValue private.
float plain (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}
} // namespace

TEST_F (EQCurveViewTest, HandlesFollowTheKnobsOnTheReferenceScale)
{
    // The view's edges set the axis: 129 - 53 = 76 pixels below the 0 dB line make 24 dB, and the
    // 53 pixels above it make about 16.7 dB.
    EXPECT_FLOAT_EQ (view->getGainRange().start, -24.0f);
    EXPECT_NEAR (view->getGainRange().end, 53.0f * 6.0f / 19.0f, 1e-4);

    struct Case
    {
        int handle;
        float frequencyKnob, gainKnob;
        float x, y;
    };
    // Expected from the reference geometry: x = centre + 23.2 u, y = 53 - (12 g dB) × 19 / 6.
    const Case cases[] = {
        {0, 0.0f, 0.0f, 77.0f, 53.0f},
        {1, 0.0f, 0.0f, 134.0f, 53.0f},
        {2, 0.0f, 0.0f, 192.0f, 53.0f},
        {0, 1.0f, 1.0f, 100.2f, 15.0f},
        {1, -1.0f, -1.0f, 110.8f, 91.0f},
        {2, 0.5f, 0.5f, 203.6f, 34.0f},
    };

    for (const auto& c : cases)
    {
        // Both knobs of the handle are set in every row, so values left by an earlier row for the
        // same handle do no harm.
        setPlain (*product.frequency[(size_t) c.handle], c.frequencyKnob);
        setPlain (*product.gain[(size_t) c.handle], c.gainKnob);
        const auto p = view->getHandlePositions()[(size_t) c.handle];
        EXPECT_NEAR (p.x, c.x, 1e-3) << "handle " << c.handle << " knob " << c.frequencyKnob;
        EXPECT_NEAR (p.y, c.y, 1e-3) << "handle " << c.handle << " gain " << c.gainKnob;
    }
}

TEST_F (EQCurveViewTest, HitTestReachesBelowFifteenPixelsAndTiesGoToTheLowerHandle)
{
    struct Case
    {
        juce::Point<float> mouse;
        int expected;
    };
    const Case cases[] = {
        {{77.0f, 53.0f}, 0},
        {{77.0f + 14.99f, 53.0f}, 0},
        {{77.0f + 15.0f, 53.0f}, -1}, // exactly 15 pixels misses
        {{134.0f, 60.0f}, 1},
        {{192.0f, 40.0f}, 2},
        {{10.0f, 120.0f}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (view->hitTest (c.mouse), c.expected) << c.mouse.toString();

    // A reference one pixel wide puts handles 0 and 1 on the same spot.
    view->setReferenceArea ({426, 325, 1, 19});
    const auto positions = view->getHandlePositions();
    // The tie needs identical centres; otherwise the probe 3 pixels to the left would prove
    // nothing about which index wins.
    ASSERT_EQ (positions[0], positions[1]);
    EXPECT_EQ (view->hitTest (positions[0] - juce::Point<float> (3.0f, 0.0f)), 0);
}

TEST_F (EQCurveViewTest, ADragIsOneUndoStepMovingFrequencyAndGainTogether)
{
    press ({78.0f, 54.0f}); // grabbed one pixel off the centre, which the drag keeps
    EXPECT_EQ (view->getDraggedHandle(), 0);
    drag ({78.0f + 11.6f, 54.0f});
    // With the one-pixel grab offset taken off, the handle lands at (100.2, 34): 23.2 pixels right
    // is one knob unit, and 6 dB of 12 is half a unit.
    drag ({78.0f + 23.2f, 54.0f - 19.0f});
    release ({78.0f + 23.2f, 54.0f - 19.0f});

    EXPECT_NEAR (plain (*product.frequency[0]), 1.0f, 1e-4);
    EXPECT_NEAR (plain (*product.gain[0]), 0.5f, 1e-4); // 19 pixels up is +6 dB
    EXPECT_EQ (view->getDraggedHandle(), -1);
    EXPECT_EQ (manager().getUndoDescription(), "Drag EQ point Tone Low Freq / Tone Low");
    // Two parameters and two drag events still end up in one action, so a single undo restores
    // both knobs.
    EXPECT_EQ (manager().getNumActionsInCurrentTransaction(), 1);

    manager().undo();
    EXPECT_FLOAT_EQ (plain (*product.frequency[0]), 0.0f);
    EXPECT_FLOAT_EQ (plain (*product.gain[0]), 0.0f);
    EXPECT_FALSE (manager().canUndo());
}

TEST_F (EQCurveViewTest, DragsClampToTheTravelAndStillDragsThatMoveNothingRecordNothing)
{
    // A press and release without a drag between them must leave the history empty.
    press ({134.0f, 53.0f});
    release ({134.0f, 53.0f});
    EXPECT_FALSE (manager().canUndo());

    press ({134.0f, 53.0f});
    drag ({-500.0f, 900.0f}); // far left and far below the view
    release ({-500.0f, 900.0f});
    EXPECT_FLOAT_EQ (plain (*product.frequency[1]), -1.0f);
    EXPECT_FLOAT_EQ (plain (*product.gain[1]), -1.0f); // the axis's -24 dB clamped by the knob

    // The handle now sits at (110.8, 91), about 44 pixels from where it started, so a press at the
    // old spot would miss it.
    press (view->getHandlePositions()[1]);
    drag ({900.0f, -500.0f});
    release ({900.0f, -500.0f});
    EXPECT_FLOAT_EQ (plain (*product.frequency[1]), 1.0f);
    EXPECT_FLOAT_EQ (plain (*product.gain[1]), 1.0f);
}

TEST_F (EQCurveViewTest, HoldingAHandleShowsItsPopUpsAndAMissedPressStartsNothing)
{
    ValueEditor gainPopUp;
    // addChildComponent leaves the pop-up hidden, so its later visibility can only come from the
    // press.
    parent.addChildComponent (gainPopUp);
    view->gainSliderValueEditors[1] = &gainPopUp;
    view->points[1].addValueEditor ({345, 241}, "value-editor");
    auto* ownPopUp = view->points[1].valueEditor.get();
    // The pop-up belongs to the view's parent, not to the view, so its position is in the parent's
    // coordinates.
    ASSERT_EQ (ownPopUp->getParentComponent(), &parent);
    EXPECT_EQ (ownPopUp->getPosition(), juce::Point<int> (345, 241));
    EXPECT_EQ (ownPopUp->getControlParameter(), product.frequency[1]);

    // This point is more than 80 pixels from the nearest handle; neither the press nor the double
    // click may open even an empty named transaction.
    press ({5.0f, 5.0f});
    view->mouseDoubleClick (mouseAt (*view, {5.0f, 5.0f}));
    EXPECT_EQ (view->getDraggedHandle(), -1);
    EXPECT_FALSE (gainPopUp.isVisible() || ownPopUp->isVisible());
    EXPECT_EQ (manager().getNumActionsInCurrentTransaction(), 0);
    EXPECT_TRUE (manager().getUndoDescription().isEmpty());

    press ({134.0f, 53.0f});
    EXPECT_TRUE (gainPopUp.isVisible());
    EXPECT_TRUE (ownPopUp->isVisible());
    release ({134.0f, 53.0f});
    EXPECT_TRUE (gainPopUp.isTimerRunning());
    EXPECT_EQ (ownPopUp->getTimerInterval(), EQCurveView::popUpFadeDelayMs);
    // The view holds a plain pointer and outlives this local pop-up, so the pointer is cleared
    // before the pop-up is destroyed.
    view->gainSliderValueEditors[1] = nullptr;
}

TEST_F (EQCurveViewTest, ResetReturnsBothKnobsInOneStepAndDoesNothingAtDefaults)
{
    view->resetHandle (2);
    EXPECT_FALSE (manager().canUndo());

    setPlain (*product.frequency[2], 0.5f);
    setPlain (*product.gain[2], -0.25f);
    // Kept for the double click below: undoing the reset brings the handle back to this same spot.
    const auto handle = view->getHandlePositions()[2];

    press (handle, juce::ModifierKeys::altModifier); // Alt-click resets and drags nothing
    EXPECT_EQ (view->getDraggedHandle(), -1);
    EXPECT_FLOAT_EQ (plain (*product.frequency[2]), 0.0f);
    EXPECT_FLOAT_EQ (plain (*product.gain[2]), 0.0f);
    EXPECT_EQ (manager().getUndoDescription(), "Reset EQ point Tone High Freq / Tone High");

    manager().undo();
    EXPECT_FLOAT_EQ (plain (*product.frequency[2]), 0.5f);
    EXPECT_FLOAT_EQ (plain (*product.gain[2]), -0.25f);

    view->mouseDoubleClick (mouseAt (*view, handle));
    EXPECT_FLOAT_EQ (plain (*product.frequency[2]), 0.0f);
}

TEST_F (EQCurveViewTest, HoverEnlargesAHandleAndChangeMessagesMarkTheCurveForRedraw)
{
    view->mouseMove (mouseAt (*view, {134.0f, 55.0f}));
    EXPECT_EQ (view->getHoveredHandle(), 1);
    view->mouseExit (mouseAt (*view, {0.0f, 0.0f}));
    EXPECT_EQ (view->getHoveredHandle(), -1);

    (void) view->createComponentSnapshot (view->getLocalBounds());
    // Painting the snapshot clears the redraw mark, so the mark seen after the message must come
    // from the message.
    EXPECT_FALSE (view->needsCurveRedraw());
    product.eqChangeBroadcaster.sendSynchronousChangeMessage();
    EXPECT_TRUE (view->needsCurveRedraw());
}

TEST_F (EQCurveViewTest, TheCurveIsClippedAboveTheBottomStripWhileHandlesAreNot)
{
    const juce::Colour handleColour (0xff44c7ffu);
    // The exact match leaves out blended edge pixels and the curve's own colours.
    const auto isHandle = [&] (juce::Colour c)
    { return c == handleColour; };

    // +6 dB everywhere: the curve lies 19 pixels above the 0 dB line.
    product.responseMagnitude = juce::Decibels::decibelsToGain (6.0);
    product.eqChangeBroadcaster.sendSynchronousChangeMessage();
    auto image = view->createComponentSnapshot (view->getLocalBounds());
    // Column 30 is 47 pixels from the nearest handle, so only the curve can colour it; the stroke
    // is expected at y = 53 - 19 = 34.
    EXPECT_GT (image.getPixelAt (30, 34).getAlpha(), 200); // the stroke
    EXPECT_GT (image.getPixelAt (30, 45).getAlpha(), 0);   // the fill down to 0 dB
    EXPECT_EQ (image.getPixelAt (30, 60).getAlpha(), 0);   // below 0 dB

    // Nothing to show yet: no curve, handles still drawn.
    product.hasCurve = false;
    // The product now refuses to supply a response, and the message makes the view ask again.
    product.eqChangeBroadcaster.sendSynchronousChangeMessage();
    image = view->createComponentSnapshot (view->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (30, 34).getAlpha(), 0);
    EXPECT_TRUE (isHandle (image.getPixelAt (77, 53)));

    // Silence reads as -100 dB, the bottom of the axis, which lies in the free strip.
    product.hasCurve = true;
    product.responseMagnitude = 0.0;
    product.eqChangeBroadcaster.sendSynchronousChangeMessage();
    image = view->createComponentSnapshot (view->getLocalBounds());
    for (int y = view->getHeight() - EQCurveView::clippedBottom; y < view->getHeight(); ++y)
        EXPECT_EQ (image.getPixelAt (150, y).getAlpha(), 0) << y;
    EXPECT_GT (image.getPixelAt (150, 80).getAlpha(), 0); // the fill up to 0 dB

    // Lower than 22 pixels the curve is clipped away entirely; the handles stay.
    product.responseMagnitude = 1.0;
    view->setSize (237, 20);
    image = view->createComponentSnapshot (view->getLocalBounds());
    // Counting over the whole image avoids assuming where in the short view the handles appear.
    int handlePixels = 0;
    for (int y = 0; y < 20; ++y)
    {
        for (int x = 0; x < 237; ++x)
            handlePixels += isHandle (image.getPixelAt (x, y)) ? 1 : 0;
        // Columns 30 and 160 lie at least 26 pixels from the handle centres, so any ink there
        // would be the curve.
        EXPECT_EQ (image.getPixelAt (30, y).getAlpha(), 0) << y;
        EXPECT_EQ (image.getPixelAt (160, y).getAlpha(), 0) << y;
    }
    EXPECT_GT (handlePixels, 0);
}
