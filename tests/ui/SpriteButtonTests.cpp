/*
 * Covers the sprite-based buttons and pictures: which cell of a sheet a state selects, what is
 * painted at scale 1 and 2, and how a toggle button is tied to a parameter. Painting is checked
 * through pixels, because the fixture sheets give each cell a colour that reveals its position.
 * Clicks triggered in code are delivered asynchronously, so pending work has to be run before any
 * result is read. The parameter tests follow a change in both directions and make sure that only
 * the user's own clicks end up in the undo history.
 */
#include "UiTestSupport.h"
#include "support/PendingWork.h"
#include "ui/ImageComponent.h"
#include "ui/SpriteComponent.h"
#include "ui/SpriteParamToggleButton.h"

#include <thread>

using kelotest::fixtureCellColour;
using kelotest::renderAtScale;

namespace
{
/** The row of the "button" fixture sheet that a painted button shows. */
int drawnRow (juce::Component& c, float scale = 1.0f)
{
    // The fixture's green channel holds twice the row number, so halving it gives the row. Pixel
    // (1, 1) lies inside the 4 x 2 button at both scales.
    const auto image = renderAtScale (c, scale);
    return image.getPixelAt (1, 1).getGreen() / 2;
}
} // namespace

TEST (SpriteButton, StatesPickTheirRowsForBaseAndNormalRows)
{
    // on, disabled, pressed, over -> row with base 0, base 3, and base 0 with normal row 1
    const struct
    {
        bool on, disabled, pressed, over;
        int base0, base3, normal1;
    } cases[] = {
        {false, false, false, false, 0, 3, 1},
        {false, false, false, true, 1, 4, 1},
        {false, false, true, false, 2, 5, 2},
        {false, false, true, true, 2, 5, 2},
        {true, false, false, false, 0, 3, 1},
        {true, false, false, true, 1, 4, 1},
        {true, false, true, true, 2, 5, 2},
        {false, true, true, true, 0, 3, 1}, // disabled: never pressed or hovered
        {true, true, false, true, 0, 3, 1},
    };
    SpriteButton base0, base3, normal1;
    base3.setBaseRow (3);
    normal1.setNormalRow (1);
    for (const auto& c : cases)
    {
        // The four flags in the label, such as 0110, identify the failing case.
        const auto label = ::testing::Message() << c.on << c.disabled << c.pressed << c.over;
        EXPECT_EQ (base0.cellFor (c.on, c.disabled, c.pressed, c.over).row, c.base0) << label;
        EXPECT_EQ (base3.cellFor (c.on, c.disabled, c.pressed, c.over).row, c.base3) << label;
        EXPECT_EQ (normal1.cellFor (c.on, c.disabled, c.pressed, c.over).row, c.normal1) << label;
        EXPECT_EQ (base0.cellFor (c.on, c.disabled, c.pressed, c.over).column, 0);
    }
    base3.setBaseRow (0);
    // The base row is set, not added: going from 3 back to 0 restores the default table exactly.
    EXPECT_EQ (base3.stateFrames, base0.stateFrames);
}

TEST (SpriteButton, PaintsTheStatesFrameAtTheContextsScale)
{
    juce::Component parent;
    parent.setBounds (0, 0, 50, 50);
    SpriteButton button;
    parent.addAndMakeVisible (button);
    button.setTopLeftPosition (3, 4);
    button.setSprite ("button");
    // Setting the sprite takes over the size of one cell and leaves the position alone.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (3, 4, 4, 2));

    button.setBaseRow (3);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (drawnRow (button), 3);
    // At scale 2 the button is 8 x 4 pixels, so (3, 3) is still inside it. The last argument of
    // fixtureCellColour selects the sheet for that scale.
    auto twoX = renderAtScale (button, 2.0f);
    EXPECT_EQ (twoX.getPixelAt (3, 3), fixtureCellColour (0, 3, 1)) << "the 2x sheet at scale 2";

    parent.setEnabled (false);
    // Pressed would be row 5 with this base row; the disabled parent keeps it at 3.
    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (drawnRow (button), 3) << "inside a disabled parent: the normal cell";

    // A cell outside the sheet shows as magenta; a sprite without a grid draws nothing.
    button.stateFrames[12] = {0, 9};
    // The button is still on and disabled through its parent, the state for which entry 12 is
    // looked up, so the altered cell is the one painted.
    EXPECT_EQ (renderAtScale (button).getPixelAt (1, 1), juce::Colour (0xffff00ff));
    button.setSprite ("photo");
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (3, 4, 4, 2)) << "keeps its size";
    EXPECT_EQ (renderAtScale (button).getPixelAt (1, 1).getAlpha(), 0);
}

TEST (SpriteComponent, KeepsItsCellAndPassesClicksThrough)
{
    SpriteComponent sprite;
    sprite.frameColumn = 1;
    sprite.frameRow = 2;
    sprite.setSprite ("grid");
    EXPECT_EQ (sprite.getBounds(), juce::Rectangle<int> (0, 0, 10, 10));
    EXPECT_EQ (renderAtScale (sprite).getPixelAt (5, 5), fixtureCellColour (1, 2));
    EXPECT_EQ (renderAtScale (sprite, 2.0f).getPixelAt (5, 5), fixtureCellColour (1, 2, 1));
    // Row 2 was inside the sheet; row 3 is past its end and gets the magenta warning colour.
    sprite.frameRow = 3;
    EXPECT_EQ (renderAtScale (sprite).getPixelAt (5, 5), juce::Colour (0xffff00ff));

    ImageComponent picture;
    picture.setImage ("photo");
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 12, 7));
    // The picture is 12 x 7, so pixel (20, 10) exists only when it is rendered at double size.
    EXPECT_EQ (renderAtScale (picture, 2.0f).getPixelAt (20, 10).getBlue(), 100);

    // Both flags start as the opposite of what is expected, so a call that left them untouched
    // would fail.
    bool selfClicks = true, childClicks = false;
    for (juce::Component* c : {(juce::Component*) &sprite, (juce::Component*) &picture})
    {
        c->getInterceptsMouseClicks (selfClicks, childClicks);
        EXPECT_FALSE (selfClicks);
        EXPECT_TRUE (childClicks);
        EXPECT_FALSE (c->isAccessible());
    }
}

//==============================================================================
class SpriteParamToggleButtonTest : public kelotest::ProductWithUndo
{
protected:
    juce::RangedAudioParameter& parameter() { return *product->switchParameter; }
};

TEST_F (SpriteParamToggleButtonTest, AClickFlipsTheParameterAsOneNamedUndoStep)
{
    // 0.5 already counts as on, so a click turns it to 0, while 0.49 counts as off and goes to 1.
    // The click writes a full 0 or 1, not 1 minus the old value.
    const std::pair<float, float> cases[] = {{0.5f, 0.0f}, {0.49f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (const auto& [before, after] : cases)
    {
        // A bool parameter snaps to 0 or 1, so drive the toggle state by what it reads.
        SpriteParamToggleButton button;
        auto raw = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("x", 1), "X",
                                                                juce::NormalisableRange<float> (0.0f, 1.0f), before);
        button.setControlParameter (raw.get(), nullptr);
        EXPECT_EQ (button.getToggleState(), before >= 0.5f) << before;
        button.triggerClick();
        kelotest::deliverPendingWork();
        // AudioParameterFloat makes getValue private, so it is read through the base class.
        EXPECT_EQ (static_cast<juce::RangedAudioParameter&> (*raw).getValue(), after) << before;
        EXPECT_EQ (button.getToggleState(), after >= 0.5f) << before;
        // The parameter was declared after the button and is destroyed first, so the button must
        // be unbound before the end of the loop body.
        button.setControlParameter (nullptr, nullptr);
    }

    SpriteParamToggleButton button;
    button.setControlParameter (&parameter(), &undo);
    button.triggerClick();
    kelotest::deliverPendingWork();
    EXPECT_EQ (parameter().getValue(), 1.0f);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (undoNames(), juce::StringArray ("Button change Test Switch"));

    manager().undo();
    EXPECT_EQ (parameter().getValue(), 0.0f);
    EXPECT_FALSE (button.getToggleState()) << "the button follows the undo";
}

TEST_F (SpriteParamToggleButtonTest, WithoutUndoHolderTheChangeIsDirectAndInsideAGesture)
{
    // Notes each value change together with whether it came between the start and the end of a
    // gesture, which is what hosts need for recording automation.
    struct GestureLog : juce::AudioProcessorParameter::Listener
    {
        juce::StringArray events;
        juce::RangedAudioParameter* p = nullptr;
        void parameterValueChanged (int, float v) override
        {
            events.add ("value " + juce::String (v) + (inGesture ? " in" : " out"));
        }
        void parameterGestureChanged (int, bool starting) override { inGesture = starting; }
        bool inGesture = false;
    } log;
    parameter().addListener (&log);

    SpriteParamToggleButton button;
    button.setControlParameter (&parameter(), nullptr);
    button.triggerClick();
    kelotest::deliverPendingWork();
    // The log is a local object, while the parameter belongs to the fixture and outlives it.
    parameter().removeListener (&log);

    // Exactly one entry: the value is sent once, and inside the gesture.
    EXPECT_EQ (log.events, juce::StringArray ("value 1 in"));
    EXPECT_FALSE (log.inGesture);
    EXPECT_FALSE (undo.getManager()->canUndo());

    // Unbound: a click does nothing and begins no transaction.
    SpriteParamToggleButton unbound;
    unbound.triggerClick();
    kelotest::deliverPendingWork();
    EXPECT_FALSE (unbound.getToggleState());
    // An unbound click must not leave an empty or stray action that would later be merged into
    // someone else's step.
    EXPECT_EQ (manager().getNumActionsInCurrentTransaction(), 0);
}

TEST_F (SpriteParamToggleButtonTest, ChangesFromOtherThreadsArriveOnTheMessageThreadOrNotAtAll)
{
    auto button = std::make_unique<SpriteParamToggleButton>();
    button->setControlParameter (&parameter(), &undo);

    std::thread ([this]
                 { setNormalised (parameter(), 1.0f); })
        .join();
    // The thread has finished, but no messages have been pumped since, so the button must still
    // show the old state.
    EXPECT_FALSE (button->getToggleState()) << "not on the audio thread's stack";
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return button->getToggleState(); }));
    EXPECT_FALSE (manager().canUndo()) << "following the host records nothing";

    // This time the button is deleted before the message loop gets a chance to deliver the change.
    std::thread ([this]
                 { setNormalised (parameter(), 0.0f); })
        .join();
    button.reset();
    kelotest::pumpMessages (50); // the pending update finds no button and nothing fails
}
