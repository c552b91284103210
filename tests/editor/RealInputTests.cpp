// The editor in a real window on an X display, driven by the X server's own pointer and
// keyboard through xdotool, as a user's hand would drive it: the wheel over a fader and
// over a track two sliders share, values and malformed text typed into value fields,
// Escape on the pop-ups. The editor_real_input test runs these under Xvfb.

#include "EditorTestFixture.h"
#include "HeldWatcherScans.h"
#include "support/PendingWork.h"

#include "dsp/ParameterBuilders.h"
#include "ui/EditableParamValue.h"
#include "ui/SpriteSlider.h"

using namespace kelotest;

namespace
{
/** Where the window last handled the pointer, in screen coordinates. */
struct HandledPointer : juce::MouseListener
{
    void mouseMove (const juce::MouseEvent& e) override { handled = e.getScreenPosition(); }
    juce::Point<int> handled{-1, -1};
};

/** Whatever lies beneath the fader's track: counts the presses that reach it. */
struct Beneath : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

/** Whether the last press the component saw ended a double click. */
struct DoubleClickSeen : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent&) override { seen = false; }
    void mouseDoubleClick (const juce::MouseEvent&) override { seen = true; }
    bool seen = false;
};

class RealInput : public EditorFixture
{
protected:
    // The fader: a 20 x 10 thumb travelling 190 pixels up a 200 pixel track.
    static constexpr int faderX = 500, faderY = 200;
    static inline const juce::Rectangle<int> thumbAtBottom{0, 190, 20, 10};

    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (the editor_real_input test runs this under Xvfb)";
        ASSERT_EQ (xdotool ({"version"}), 0) << "xdotool is missing (scripts/install-deps installs it)";

        EditorFixture::SetUp();
        editor = &openEditor();
        juce::Desktop::getInstance().addGlobalMouseListener (&pointer);

        editor->addAndMakeVisible (beneath);
        beneath.setBounds (faderX - 40, faderY - 20, 100, 240);
        fader.setControlParameter (product->gainParameter, &editor->undoManagerReference);
        fader.setBounds (faderX, faderY, 20, 200);
        fader.setTrack (thumbAtBottom, {0, 0});
        editor->addAndMakeVisible (fader);

        // Styled as the products' gain fields: one decimal, the unit after a blank.
        field.valueToTextFunction = [] (float v, int)
        { return juce::String (v, 1) + " dB"; };
        field.setShowLabel (false);
        field.setControlParameter (product->gainParameter, &editor->undoManagerReference);
        field.setBounds (700, 300, 60, 16);
        editor->addAndMakeVisible (field);

        auto& wrapper = *wrappers.back();
        wrapper.setTopLeftPosition (0, 0);
        wrapper.setVisible (true);
        wrapper.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        ASSERT_TRUE (pumpUntil ([this]
                                { return editor->isShowing(); }));
        // Keys go to the window under the pointer on a display without a window manager.
        moveTo (editor->presetName, {5, 5});
    }

    void TearDown() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&pointer);
        if (editor != nullptr)
        {
            for (juce::Component* c : {(juce::Component*) &field, (juce::Component*) &fader, (juce::Component*) &beneath})
                editor->removeChildComponent (c);
            // The fixture's teardown deletes the product and its parameters; these outlive it.
            field.setControlParameter (nullptr, nullptr);
            fader.setControlParameter (nullptr, nullptr);
            EditorFixture::TearDown();
        }
    }

    /** Runs xdotool with the arguments while the message loop keeps going; its exit code. */
    static int xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command ("xdotool");
        command.addArray (arguments);
        juce::ChildProcess process;
        if (!process.start (command, 0))
            return -1;
        while (process.isRunning())
            pumpMessages (10);
        return (int) process.getExitCode();
    }

    static juce::Point<int> onScreen (juce::Component& c, juce::Point<int> local)
    {
        return c.localPointToGlobal (local);
    }

    /** Moves the pointer there and waits until the window has handled the move, and so
        every event the X server sent before it; a busy machine can take its time. */
    void moveTo (juce::Component& c, juce::Point<int> local)
    {
        const auto at = onScreen (c, local);
        for (const auto p : {at + juce::Point<int> (1, 0), at})
        {
            ASSERT_EQ (xdotool ({"mousemove", juce::String (p.x), juce::String (p.y)}), 0);
            ASSERT_TRUE (pumpUntil ([this, p]
                                    { return pointer.handled == p; }))
                << "the window never saw the pointer at " << p.toString();
        }
    }

    /** Waits until the window has handled everything sent so far. */
    void settle() { moveTo (*editor, editor->getLocalPoint (nullptr, pointer.handled)); }

    /** Wheel notches at a point: up raises, down lowers. */
    void wheel (juce::Component& c, juce::Point<int> local, int notches)
    {
        moveTo (c, local);
        ASSERT_EQ (xdotool ({"click", "--repeat", juce::String (std::abs (notches)), "--delay", "60",
                             notches > 0 ? "4" : "5"}),
                   0);
        settle();
    }

    void click (juce::Component& c, juce::Point<int> local, int clicks = 1)
    {
        moveTo (c, local);
        ASSERT_EQ (xdotool ({"click", "--repeat", juce::String (clicks), "--delay", "80", "1"}), 0);
        settle();
    }

    /** Two clicks the X server stamps further apart than the double-click time, or a press
        held too long (xdotool kept waiting on a loaded machine), are two single clicks, the
        second placing the caret: so the pair is sent again until the window sees a double
        click. */
    void doubleClick (juce::Component& c, juce::Point<int> local)
    {
        DoubleClickSeen last;
        c.addMouseListener (&last, false);
        for (int pair = 0; pair < 10 && !last.seen && !HasFatalFailure(); ++pair)
            click (c, local, 2);
        c.removeMouseListener (&last);
        ASSERT_TRUE (last.seen) << "ten pairs of clicks and not one double click";
    }

    void type (const juce::String& text)
    {
        ASSERT_EQ (xdotool ({"type", "--delay", "40", "--", text}), 0);
        settle();
    }

    void key (const juce::String& name)
    {
        ASSERT_EQ (xdotool ({"key", name}), 0);
        settle();
    }

    /** Double-clicks the field, replaces its text with what is typed (an empty text
        deletes it) and leaves it by a key ("Return", "Escape") or, with no key, by a
        click elsewhere. */
    void enter (EditableParamValue& f, const juce::String& text, const juce::String& leaveBy)
    {
        doubleClick (f, f.getLocalBounds().getCentre());
        if (text.isEmpty())
            key ("BackSpace");
        else
            type (text);
        if (leaveBy.isNotEmpty())
            key (leaveBy);
        else
            click (editor->presetName, {-100, 300});
    }

    float gainDecibels() const { return product->gainParameter->get(); }
    juce::Point<int> thumbCentre() const
    {
        const auto v = (float) fader.getValue();
        return (thumbAtBottom.getPosition().toFloat() * (1.0f - v) + thumbAtBottom.getCentre().toFloat() - thumbAtBottom.getPosition().toFloat()).roundToInt();
    }

    MinimalEditor* editor = nullptr;
    HandledPointer pointer;
    Beneath beneath;
    SpriteVerticalSlider fader;
    EditableParamValue field;
};
} // namespace

TEST_F (RealInput, TheWheelMovesAFaderWhereverThePointerIsOverIt)
{
    // Ten notches up from the thumb: the thumb soon leaves the pointer, and the
    // wheel must go on moving it (each notch is the same step).
    wheel (fader, thumbCentre(), 1);
    const float step = gainDecibels();
    ASSERT_GT (step, 0.0f) << "one notch on the thumb";
    wheel (fader, {10, 150}, 9);
    EXPECT_NEAR (gainDecibels(), 10.0f * step, 0.6f) << "the last nine notches, with the pointer below the thumb";

    // On the track far above the thumb, down.
    wheel (fader, {10, 5}, -4);
    EXPECT_NEAR (gainDecibels(), 6.0f * step, 0.6f);

    // A click on the track still falls through to what lies beneath and moves nothing.
    const float before = gainDecibels();
    click (fader, {10, 5});
    EXPECT_EQ (beneath.presses, 1);
    EXPECT_EQ (gainDecibels(), before);

    // Beside the fader the wheel is not its business.
    wheel (beneath, {5, 5}, 3);
    EXPECT_EQ (gainDecibels(), before);
}

TEST_F (RealInput, AGainFieldTakesTheWholeValueTypedOverIt)
{
    // A double-click selects the whole value, so "4" is +4 dB, not 0.4 or 4.0 + 0.
    doubleClick (field, field.getLocalBounds().getCentre());
    type ("4");
    key ("Return");
    EXPECT_FLOAT_EQ (gainDecibels(), 4.0f);
    EXPECT_EQ (field.getText(), "4.0 dB");

    click (field, field.getLocalBounds().getCentre());
    type ("-3");
    key ("Return");
    EXPECT_FLOAT_EQ (gainDecibels(), -3.0f);
    EXPECT_EQ (field.getText(), "-3.0 dB");

    // A mistyped number is refused and the value shows again.
    doubleClick (field, field.getLocalBounds().getCentre());
    type ("0.-3");
    key ("Return");
    EXPECT_FLOAT_EQ (gainDecibels(), -3.0f);
    EXPECT_EQ (field.getText(), "-3.0 dB");

    // Escape drops what was typed, and a click away afterwards commits nothing.
    doubleClick (field, field.getLocalBounds().getCentre());
    type ("7");
    key ("Escape");
    EXPECT_EQ (field.getText(), "-3.0 dB");
    click (editor->presetName, {-100, 300});
    EXPECT_FLOAT_EQ (gainDecibels(), -3.0f);
}

TEST_F (RealInput, AFieldTakesOnlyANumberAndShowsItsValueAgainOtherwise)
{
    // The gain field (dB) and a frequency field as the products read Hz ("1.0k Hz").
    auto frequency = zufx::makeFrequencyParameter ({"freq", 1}, "Freq", 1000.0f);
    EditableParamValue hzField;
    hzField.setSpaceBeforeLabel (true);
    hzField.setControlParameter (frequency.get(), nullptr);
    hzField.setBounds (700, 340, 80, 16);
    editor->addAndMakeVisible (hzField);

    product->gainParameter->setValueNotifyingHost (product->gainParameter->convertTo0to1 (-5.0f));
    pumpUntil ([this]
               { return field.getText() == "-5.0 dB"; });
    ASSERT_EQ (field.getText(), "-5.0 dB");
    ASSERT_EQ (hzField.getText(), "1.0k Hz");

    // No number, a unit of another kind, a number run on into more, an exponent too long to read:
    // the value stays and shows again, whichever way the field is left.
    const std::pair<const char*, const char*> refused[] = {
        {"abc", "Return"},
        {"x", "Return"},
        {"dB", "Return"},
        {"5 V", "Return"},
        {"", "Return"},
        {"3-4", "Return"},
        {"1.2.3", "Return"},
        {"5e", "Return"},
        {"50e4294967295", "Return"},
        {"abc", ""}, // a click elsewhere
        {"5 V", ""},
        {"x", "Escape"},
    };
    for (const auto& [text, leaveBy] : refused)
    {
        SCOPED_TRACE (juce::String ("\"") + text + "\" left by " + (*leaveBy != 0 ? leaveBy : "a click elsewhere"));
        enter (field, text, leaveBy);
        EXPECT_FLOAT_EQ (gainDecibels(), -5.0f);
        EXPECT_EQ (field.getText(), "-5.0 dB");
        enter (hzField, text, leaveBy);
        EXPECT_FLOAT_EQ (frequency->get(), 1000.0f);
        EXPECT_EQ (hzField.getText(), "1.0k Hz");
    }
    EXPECT_FALSE (editor->getUndoManager()->canUndo()) << "nothing was changed, so nothing can be undone";

    // A decimal comma is a point.
    enter (field, "-3,5", "Return");
    EXPECT_FLOAT_EQ (gainDecibels(), -3.5f);
    EXPECT_EQ (field.getText(), "-3.5 dB");
    enter (hzField, "2,5 kHz", "Return");
    EXPECT_NEAR (frequency->get(), 2500.0f, 0.01f);
    EXPECT_EQ (hzField.getText(), "2.5k Hz");

    editor->removeChildComponent (&hzField);
}

TEST_F (RealInput, TheWheelOverASharedTrackMovesTheSliderWhoseThumbIsNearer)
{
    // Two sliders on one track, as the filters lie: their bounds overlap over most of it,
    // the upper one on top, its thumb at the far end and the lower one's at the near end.
    SpriteHorizontalSlider lower, upper;
    juce::RangedAudioParameter& lowerParameter = *product->unsavedParameter;
    juce::RangedAudioParameter& upperParameter = *product->gainParameter;
    lowerParameter.setValueNotifyingHost (0.0f);
    upperParameter.setValueNotifyingHost (1.0f);
    const juce::Rectangle<int> thumbAtStart (37, 0, 27, 45);
    const juce::Point<int> thumbAtEnd (278, 0);
    for (auto [slider, parameter, x] : {std::tuple (&lower, &lowerParameter, 400),
                                        std::tuple (&upper, &upperParameter, 419)})
    {
        slider->setControlParameter (parameter, &editor->undoManagerReference);
        slider->setBounds (x, 500, 327, 45);
        slider->setTrack (thumbAtStart, thumbAtEnd);
        editor->addAndMakeVisible (*slider);
    }
    deliverPendingWork();
    const auto onTrack = [&] (float proportion)
    { return juce::Point<int> (juce::roundToInt (64.0f + proportion * 241.0f), 22); }; // in the lower slider

    // Ten notches over the lower half, left of its own thumb's reach and of the upper
    // slider's start: the lower thumb moves, the upper one stays.
    wheel (lower, onTrack (0.25f), 10);
    EXPECT_GT (lowerParameter.getValue(), 0.05f);
    EXPECT_FLOAT_EQ (upperParameter.getValue(), 1.0f);
    auto& undo = *editor->getUndoManager();
    ASSERT_TRUE (undo.canUndo());
    EXPECT_EQ (undo.getUndoDescription(), "Slider change Test Unsaved");

    // Over the upper half the upper thumb moves, down.
    const float lowered = lowerParameter.getValue();
    wheel (lower, onTrack (0.8f), -4);
    EXPECT_LT (upperParameter.getValue(), 1.0f);
    EXPECT_FLOAT_EQ (lowerParameter.getValue(), lowered);
    EXPECT_EQ (undo.getUndoDescription(), "Slider change Test Gain");

    for (auto* s : {&lower, &upper})
    {
        editor->removeChildComponent (s);
        s->setControlParameter (nullptr, nullptr);
    }
}

TEST_F (RealInput, EscapeClosesThePresetListAndTheSaveDialog)
{
    click (editor->presetName, {20, 10});
    ASSERT_TRUE (editor->presetBrowser->isShowing());
    key ("Escape");
    EXPECT_FALSE (editor->presetBrowser->isVisible());

    click (editor->presetSaveButton, {14, 14});
    ASSERT_TRUE (editor->savePresetDialog->isShowing());
    type ("Kept Out");
    key ("Escape");
    EXPECT_FALSE (editor->savePresetDialog->isVisible());
    EXPECT_EQ (presetNames(), "Default") << "Escape saves nothing";

    // Return still confirms.
    click (editor->presetSaveButton, {14, 14});
    type ("Live Take");
    key ("Return");
    EXPECT_FALSE (editor->savePresetDialog->isVisible());
    EXPECT_NE (product->presetManager->findPreset ({}, "Live Take").id, 0);
}

TEST_F (RealInput, TheSaveDialogTakesKeysAfterARefusedOrAFailedSave)
{
    // The system's own error box, not the fixture's record of it.
    const DesktopServices::ScopedHandlers systemBoxes{{{}, {}, [] (const DesktopServices::MessageBox& b)
                                                       { DesktopServices::showSystemMessageBox (b); }}};
    auto& dialog = *editor->savePresetDialog;
    click (editor->presetSaveButton, {14, 14});
    ASSERT_TRUE (dialog.isShowing());

    // A name too long for a file name: its reason shows in the dialog, Return saves nothing.
    type (juce::String::repeatedString ("x", 81));
    EXPECT_TRUE (dialog.refusalLabel.isShowing());
    EXPECT_EQ (dialog.refusalLabel.getText(), "Preset name cannot be longer than 80 characters");
    key ("Return");
    EXPECT_TRUE (dialog.isVisible());
    key ("BackSpace");
    EXPECT_FALSE (dialog.refusalLabel.isVisible());

    // A save refused once the button was enabled (a folder took the file's name since):
    // the error box; closed, the dialog takes typing, Return and Escape again.
    // (The list is not told of the folder: the dialog would show it before the click.)
    const HeldWatcherScans held;
    key ("ctrl+a");
    type ("Blocked");
    ASSERT_TRUE (PresetManager::getUserPresetDirectory().getChildFile ("Blocked.Kelopr/inside").create());
    key ("Return");
    ASSERT_TRUE (pumpUntil ([]
                            { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    auto* box = juce::Component::getCurrentlyModalComponent();
    EXPECT_TRUE (dynamic_cast<juce::AlertWindow*> (box) != nullptr);
    // Over the dialog, not in the middle of the screen.
    const auto boxCentre = box->getScreenBounds().getCentre(), dialogCentre = dialog.getScreenBounds().getCentre();
    EXPECT_NEAR (boxCentre.x, dialogCentre.x, 1);
    EXPECT_NEAR (boxCentre.y, dialogCentre.y, 1);
    // Return on the box presses its OK.
    // (The box's own window does not report the pointer to the test's listener.)
    const auto onBox = onScreen (*box, {box->getWidth() - 10, box->getHeight() / 2});
    ASSERT_EQ (xdotool ({"mousemove", juce::String (onBox.x), juce::String (onBox.y)}), 0);
    pumpMessages (200);
    ASSERT_EQ (xdotool ({"key", "Return"}), 0);
    ASSERT_TRUE (pumpUntil ([]
                            { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    ASSERT_TRUE (dialog.isVisible());

    // A window that wants the keyboard itself (a standalone's, a host's) takes it as the box
    // goes, after the dialog took it back: the dialog takes it again.
    auto& window = *wrappers.back();
    window.setWantsKeyboardFocus (true);
    window.grabKeyboardFocus();
    window.setWantsKeyboardFocus (false);
    moveTo (dialog.nameEditor, {5, 5});
    type (" Take");
    EXPECT_EQ (dialog.nameEditor.getText(), "Blocked Take");
    key ("Return");
    EXPECT_NE (product->presetManager->findPreset ({}, "Blocked Take").id, 0);
    EXPECT_FALSE (dialog.isVisible());

    click (editor->presetSaveButton, {14, 14});
    key ("Escape");
    EXPECT_FALSE (dialog.isVisible());
}
