/*
 * Opens the minimal editor on a test product and checks the base editor's behaviour: creation
 * order, bypass overlay, focus watch, background and first-run tooltips. Most bypass checks write
 * the global enable parameter and then read the overlay and the recorded hook calls. A change made
 * on the message thread shows at once, while one from another thread shows only after messages are
 * pumped. Fades also need pumping, whereas the focus watch is stepped by calling the timer
 * callback directly.
 */
#include "EditorTestFixture.h"

using namespace kelotest;

namespace
{
// Takes the normalised value and notifies listeners on the calling thread, which lets a test
// choose the thread the change comes from.
void setEnable (TestProductProcessor& p, float value)
{
    static_cast<juce::AudioProcessorParameter*> (p.globalEnableParameter)->setValueNotifyingHost (value);
}
} // namespace

TEST_F (EditorFixture, TheCreationSequenceRunsTheHooksInOrderAroundTheBaseSteps)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.steps.joinIntoString (","), "pregen,gen,postgen");
    EXPECT_TRUE (editor.popUpsExistedBeforeLayout);
    EXPECT_FALSE (editor.headerWiredBeforeLayout); // the power button is the header's to add
    EXPECT_TRUE (editor.creditScreenReadyBeforePostgen);
    EXPECT_EQ (editor.bypassCalls, juce::Array<int> ({0})); // the first display is forced
    EXPECT_EQ (editor.getTimerInterval(), 16);
    EXPECT_TRUE (editor.getWantsKeyboardFocus());
}

TEST_F (EditorFixture, TheOverlayFollowsGlobalEnableAndReEnablingCancelsItsFadeIn)
{
    auto& editor = openEditor();

    struct Step
    {
        float value;
        bool bypassed;
        int calls; // bypassStateChanged calls so far
    };
    // 0.5 counts as enabled; an unchanged state does nothing.
    const Step steps[] = {{0.5f, false, 1}, {0.49f, true, 2}, {0.2f, true, 2}, {1.0f, false, 3}, {0.0f, true, 4}};
    // The steps build on each other. The count starts at 1 from the forced call at creation; 0.49
    // crosses into bypass and makes it 2, 0.2 stays there, and 1.0 and 0.0 each cross again.
    for (const auto& s : steps)
    {
        setEnable (*product, s.value);
        EXPECT_EQ (editor.isShowingBypassed(), s.bypassed) << s.value;
        EXPECT_EQ (editor.bypassCalls.size(), s.calls) << s.value;
    }

    // Bypassed: the overlay fades in from 0; re-enabled mid-fade, it drops to 0 and stays there.
    EXPECT_TRUE (editor.bypassImage.isVisible());
    EXPECT_LT (editor.bypassImage.getAlpha(), 1.0f);
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (&editor.bypassImage));
    pumpMessages (30);
    setEnable (*product, 1.0f);
    EXPECT_EQ (editor.bypassImage.getAlpha(), 0.0f);
    // This wait gives a fade that was not really cancelled time to raise the alpha again.
    pumpMessages (200);
    EXPECT_EQ (editor.bypassImage.getAlpha(), 0.0f);

    // A full fade ends at 1; bypassing again while fully shown leaves it alone.
    setEnable (*product, 0.0f);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The checks below need a finished fade, so the test stops here if it never ends.
    ASSERT_TRUE (pumpUntil ([&]
                            { return !animator.isAnimating (&editor.bypassImage); }));
    EXPECT_EQ (editor.bypassImage.getAlpha(), 1.0f);
    // The argument forces the update although the state is unchanged: the hook is called again,
    // but no new fade starts.
    editor.updateGlobalEnable (true);
    EXPECT_FALSE (animator.isAnimating (&editor.bypassImage));
    EXPECT_EQ (editor.bypassImage.getAlpha(), 1.0f);
    EXPECT_EQ (editor.bypassCalls.getLast(), 1); // forced calls always report
}

TEST_F (EditorFixture, AChangeFromAnotherThreadReachesTheDisplayAndNothingAfterTheEditorIsGone)
{
    auto& editor = openEditor();
    std::thread ([this]
                 { setEnable (*product, 0.0f); })
        .join();
    // The parameter has already changed, since the thread was joined, but the display waits for
    // the message thread, which is this one and has not yet pumped.
    EXPECT_FALSE (editor.isShowingBypassed());
    EXPECT_TRUE (pumpUntil ([&]
                            { return editor.isShowingBypassed(); }));

    std::thread ([this]
                 { setEnable (*product, 1.0f); })
        .join();
    wrappers.clear(); // closed before the message thread hears of it
    // Delivers whatever the change left queued. There is no expectation here; the test passes if
    // nothing reaches for the destroyed editor.
    pumpMessages (50);
}

TEST_F (EditorFixture, TheFocusWatchClosesTheBrowserOnTheEleventhTickWithoutFocus)
{
    auto& editor = openEditor();
    editor.presetBrowser->setVisible (true);

    for (int tick = 1; tick <= 10; ++tick)
    {
        // Calling the callback directly, without pumping messages, keeps the count exact because
        // the real timer cannot add ticks.
        editor.timerCallback();
        EXPECT_TRUE (editor.presetBrowser->isVisible()) << tick;
    }
    editor.timerCallback();
    EXPECT_FALSE (editor.presetBrowser->isVisible());
    EXPECT_EQ (editor.getFocusLostTicks(), 11);
    editor.timerCallback();
    EXPECT_EQ (editor.getFocusLostTicks(), 12); // the count keeps growing until focus returns
}

TEST_F (EditorFixture, WithoutABackgroundImageTheEditorPaintsTheDarkenedWindowColour)
{
    auto& editor = openEditor();
    const auto base = editor.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        editor.paint (g);
    }
    const auto painted = image.getPixelAt (1, 1);
    // The product is cut down to a whole number, not rounded: a channel of 50 gives 35.7 and is
    // expected as 35.
    EXPECT_EQ (painted.getRed(), (int) ((float) base.getRed() * 0.71428573f));
    EXPECT_EQ (painted.getGreen(), (int) ((float) base.getGreen() * 0.71428573f));
    EXPECT_EQ (painted.getBlue(), (int) ((float) base.getBlue() * 0.71428573f));

    editor.backgroundImage.setVisible (true);
    juce::Image untouched (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (untouched);
        editor.paint (g);
    }
    // A visible background image makes paint leave the canvas alone, so the pixel keeps its
    // initial transparency.
    EXPECT_EQ (untouched.getPixelAt (1, 1).getAlpha(), 0);
}

TEST_F (EditorFixture, OnlyTheVeryFirstEditorStartsWithTooltipsOn)
{
    // The fixture marks the first run as over, so the key has to be removed to bring that state
    // back.
    SettingsFile::getInstance()->removeValue (SettingsFile::firstRunKey);

    auto& first = openEditor();
    EXPECT_TRUE (first.tooltipToggleButton.getToggleState());
    EXPECT_TRUE (first.getTooltips()[0]->isEnabled());
    EXPECT_FALSE (SettingsFile::getInstance()->isFirstRun());
    EXPECT_EQ (first.tooltipToggleButton.cellFor (true, false, false, false).row, 0);

    // Opening the first editor used up the first run, so this one starts with tooltips off even
    // while the first is still open.
    auto& second = openEditor();
    EXPECT_FALSE (second.tooltipToggleButton.getToggleState());
    EXPECT_FALSE (second.getTooltips()[0]->isEnabled());
    EXPECT_EQ (second.tooltipToggleButton.cellFor (false, false, false, false).row, 3);

    second.tooltipToggleButton.setToggleState (true, juce::sendNotificationSync); // a click flips it
    EXPECT_TRUE (second.getTooltips()[0]->isEnabled());
}
