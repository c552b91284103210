/*
 * Drives the editor the way a user and a host would and checks what it shows: mode steps and their
 * undo, the animated mode display, the bypassed look, value texts and meters. Changes go in as
 * button clicks or parameter changes; the editor answers partly within the call and partly through
 * the message loop, so the tests deliver pending work, pump messages or finish animations before
 * they look. Some look earlier on purpose, to catch the state in between. A small fixture holds
 * the helpers that set the mode and the bypass and check the icon and label on show.
 */
#include "SpaceEditorFixture.h"

#include "convolution/Convolution2.h"
#include "dsp/Gain.h"
#include "dsp/VolumeMeter.h"
#include "plugin/TargetedUndoManager.h"
#include "support/PendingWork.h"
#include "ui/ValueEditor.h"

#include <array>
#include <thread>

// The single-module editor base as Kelo Space shows it (fourteen modes), and what Kelo
// Space adds: undoable mode steps, the animated mode display, the bypassed look.
using namespace kelotest;

namespace
{
class SpaceEditor : public SpaceEditorFixture
{
protected:
    int mode() { return space->modeParameter->getIndex(); }

    void setMode (int index) { setHost ("mode", (float) index); }

    /** The icon and label that show: exactly one of each, at the mode's icon index. */
    void expectShowing (int iconIndex)
    {
        auto& ed = editor();
        for (int i = 0; i < ed.modeDisplay.modeIcons.size(); ++i)
        {
            SCOPED_TRACE ("icon " + juce::String (i));
            const bool shown = i == iconIndex;
            EXPECT_FLOAT_EQ (ed.modeDisplay.modeIcons[i]->getAlpha(), shown ? 1.0f : 0.0f);
            if (shown)
            {
                EXPECT_EQ (ed.modeDisplay.modeIcons[i]->getPosition(), ed.modeDisplay.iconHome);
                EXPECT_TRUE (ed.modeDisplay.modeLabels[i]->isVisible());
                EXPECT_FLOAT_EQ (ed.modeDisplay.modeLabels[i]->getAlpha(), 1.0f);
            }
            else
            {
                // A label counts as gone when it is either hidden or fully transparent, so the
                // check does not care how the display puts it away.
                EXPECT_TRUE (!ed.modeDisplay.modeLabels[i]->isVisible() || ed.modeDisplay.modeLabels[i]->getAlpha() == 0.0f);
            }
        }
    }

    // Icons and labels are not in the order of the mode list: mode 2 has icon 11. Checks on the
    // display need this index, checks on the parameter and the selectors the plain one.
    int iconOf (int modeIndex) { return space->modeList[modeIndex].iconIndex; }

    void bypass (bool bypassed)
    {
        auto* p = space->globalEnableParameter;
        // The parameter means enabled, so it is inverted: bypass (true) sends 0.
        p->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
    }
};
} // namespace

TEST_F (SpaceEditor, ModeControlsAreOneUndoStepEach)
{
    auto& ed = editor();
    struct Case
    {
        int start;
        std::function<void()> click;
        int expected;
        const char* transaction;
    };
    // The steps wrap around: back from 0 gives 13, forward from 13 gives 0. The last case clicks
    // the selector of the current mode, and even that is expected to record one action.
    const Case cases[] = {
        {0, [&]
         { ed.modeDisplay.prevModeButton.triggerClick(); },
         13, "ModuleDisplay::prevModeButton change Mode"},
        {5, [&]
         { ed.modeDisplay.prevModeButton.triggerClick(); },
         4, "ModuleDisplay::prevModeButton change Mode"},
        {13, [&]
         { ed.modeDisplay.nextModeButton.triggerClick(); },
         0, "ModuleDisplay::nextModeButton change Mode"},
        {2, [&]
         { ed.modeDisplay.nextModeButton.triggerClick(); },
         3, "ModuleDisplay::nextModeButton change Mode"},
        {0, [&]
         { ed.modeDisplay.modeSelectors[9]->triggerClick(); },
         9, "ModuleDisplay mode selector change Mode"},
        {7, [&]
         { ed.modeDisplay.modeSelectors[7]->triggerClick(); },
         7, "ModuleDisplay mode selector change Mode"},
    };
    auto& undo = *ed.getUndoManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.transaction) + " from " + juce::String (c.start));
        setMode (c.start);
        // Cleared after the start mode is set, so that what is found afterwards comes from the
        // click alone.
        undo.clearUndoHistory();
        c.click();
        deliverPendingWork(); // triggerClick is asynchronous
        EXPECT_EQ (mode(), c.expected);
        EXPECT_EQ (undo.getUndoDescription(), c.transaction);
        EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
        // One undo has to bring back the start mode and leave the history empty, which shows the
        // click made one transaction and no more.
        undo.undo();
        EXPECT_EQ (mode(), c.start);
        EXPECT_FALSE (undo.canUndo());
    }
}

TEST_F (SpaceEditor, ModeDisplayFollowsTheModeAndEndsOnTheLastOfABurst)
{
    auto& ed = editor();
    EXPECT_EQ (ed.modeDisplay.iconHome, juce::Point<int> (127, 47));
    expectShowing (iconOf (0));

    // LARGE ROOM, third in the list, shows the twelfth icon.
    ASSERT_EQ (space->modeList[2].displayName, "LARGE ROOM");
    ASSERT_EQ (iconOf (2), 11);

    // The outgoing icon rises and fades; the incoming one starts 12 px low.
    setMode (2);
    auto& incoming = *ed.modeDisplay.modeIcons[11];
    // Read without running the message loop: on this thread the change places the icon and starts
    // the animation before setMode returns.
    EXPECT_EQ (incoming.getY(), 47 + 12);
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating (&incoming));
    finishAnimations();
    expectShowing (11);
    // The outgoing icon stays where its rise ended, at y 35, and is invisible there; it is not
    // moved home.
    EXPECT_EQ (ed.modeDisplay.modeIcons[iconOf (0)]->getY(), 47 - 12);

    // A burst on the message thread, faster than the animation.
    for (int m : {5, 9, 1, 12, 4})
        setMode (m);
    finishAnimations();
    expectShowing (iconOf (4));

    // Selector rows: current 0, others 1, 2 under the mouse, 3 pressed.
    for (int i = 0; i < 14; ++i)
    {
        auto& s = *ed.modeDisplay.modeSelectors[i];
        const bool current = i == 4;
        // The flags are on, disabled, pressed and over. The current mode's selector keeps row 0
        // whatever the mouse does, and the toggle state makes no difference to the others.
        EXPECT_EQ (s.cellFor (false, false, false, false).row, current ? 0 : 1) << i;
        EXPECT_EQ (s.cellFor (false, false, false, true).row, current ? 0 : 2) << i;
        EXPECT_EQ (s.cellFor (false, false, true, true).row, current ? 0 : 3) << i;
        EXPECT_EQ (s.cellFor (true, false, false, false).row, current ? 0 : 1) << i;
    }
}

TEST_F (SpaceEditor, ModeChangeFromAnotherThreadOnlyPosts)
{
    auto& ed = editor();
    const int before = iconOf (0);
    const int after = iconOf (6);
    ASSERT_NE (before, after);

    std::thread automation ([this]
                            { setMode (6); });
    // The message loop has not run since the thread started, so the checks after the join see the
    // state with the change posted but not yet delivered.
    automation.join();
    // Nothing was touched on the automation thread.
    EXPECT_FLOAT_EQ (ed.modeDisplay.modeIcons[before]->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (ed.modeDisplay.modeIcons[after]->getAlpha(), 0.0f);
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating());

    // Started, or on a slow turn of the loop already done.
    EXPECT_TRUE (pumpUntil ([&]
                            { return juce::Desktop::getInstance().getAnimator().isAnimating (ed.modeDisplay.modeIcons[after]) || ed.modeDisplay.modeIcons[after]->getAlpha() > 0.0f; }));
    finishAnimations();
    expectShowing (after);
}

TEST_F (SpaceEditor, BypassGreysOutTheControlsAndFadesTheOverlayIn)
{
    auto& ed = editor();
    // Mode 3 is the current one for the selector rows checked below, both bypassed and enabled
    // again.
    setMode (3);
    finishAnimations();
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 0.0f);

    bypass (true);
    EXPECT_TRUE (ed.isShowingBypassed());

    // Selector rows 4 (current) and 5, in every cell.
    for (int i = 0; i < 14; ++i)
        for (bool on : {false, true})
            for (bool disabled : {false, true})
                EXPECT_EQ (ed.modeDisplay.modeSelectors[i]->cellFor (on, disabled, false, false).row, i == 3 ? 4 : 5) << i;

    struct Control
    {
        juce::Component* c;
        bool enabled;
    };
    const Control controls[] = {
        {&ed.gains.inputKnob, false},
        {&ed.gains.outputKnob, false},
        {&ed.gains.inputGainEditor, false},
        {&ed.gains.outputGainEditor, false},
        {&ed.modeDisplay.prevModeButton, false},
        {&ed.modeDisplay.nextModeButton, false},
        {ed.modeDisplay.modeSelectors[0], false},
        {ed.modeDisplay.modeSelectors[13], false},
        {&ed.spacePanel.reverbKnob, false},
        {&ed.spacePanel.delayKnob, false},
        {&ed.spacePanel.spaceColorSlider, false},
        {&ed.spacePanel.reverbDuckValue, false},
        {&ed.spacePanel.delayDuckValue, false},
        {&ed.spacePanel.reverbTimeValue, false},
        {&ed.spacePanel.delayTimeValue, false},
        {&ed.spacePanel.delayModeButton, false},
        // The dry path is not an effect: it stays as it is.
        {&ed.dryKnob, true},
    };
    for (const auto& c : controls)
        EXPECT_EQ (c.c->isEnabled(), c.enabled) << c.c->getName();

    // With the three looks set to one row, hovering or dragging cannot make a bypassed knob appear
    // live; afterwards they go back to 0, 1 and 2.
    EXPECT_EQ (ed.gains.inputKnob.lookNormal, 3);
    EXPECT_EQ (ed.gains.inputKnob.lookOver, 3);
    EXPECT_EQ (ed.gains.inputKnob.lookDragging, 3);
    for (auto* s : {(SpriteSlider*) &ed.spacePanel.reverbKnob, (SpriteSlider*) &ed.spacePanel.delayKnob, (SpriteSlider*) &ed.spacePanel.spaceColorSlider})
        EXPECT_EQ (s->currentLook(), 1) << s->getName();
    EXPECT_EQ (ed.dryKnob.currentLook(), 0);
    for (auto* c : {&ed.inputMeterLabel, &ed.outputMeterLabel, ed.modeDisplay.modeIcons[0], ed.modeDisplay.modeLabels[13]})
        EXPECT_EQ (c->frameRow, 1) << c->getName();
    EXPECT_FALSE (ed.moduleGlow.isVisible());

    // The overlay fades in from transparent.
    EXPECT_TRUE (ed.screenModOff.isVisible());
    EXPECT_LT (ed.screenModOff.getAlpha(), 1.0f);
    finishAnimations();
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 1.0f);

    bypass (false);
    // No fade on the way out: alpha is 0 as soon as bypass (false) returns. The overlay stays
    // visible as a component and is hidden by its transparency alone.
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 0.0f);
    EXPECT_TRUE (ed.screenModOff.isVisible());
    EXPECT_TRUE (ed.moduleGlow.isVisible());
    EXPECT_EQ (ed.gains.inputKnob.lookNormal, 0);
    EXPECT_EQ (ed.gains.inputKnob.lookOver, 1);
    EXPECT_EQ (ed.gains.inputKnob.lookDragging, 2);
    EXPECT_EQ (ed.modeDisplay.modeIcons[0]->frameRow, 0);
    for (const auto& c : controls)
        EXPECT_TRUE (c.c->isEnabled()) << c.c->getName();
    EXPECT_EQ (ed.modeDisplay.modeSelectors[3]->cellFor (false, false, false, false).row, 0);
    EXPECT_EQ (ed.modeDisplay.modeSelectors[4]->cellFor (false, false, false, false).row, 1);
}

TEST_F (SpaceEditor, ReenablingDuringTheOverlayFadeHidesItAtOnce)
{
    auto& ed = editor();
    bypass (true);
    pumpMessages (30); // part of the 100 ms fade
    bypass (false);
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 0.0f);
    finishAnimations();
    // 150 ms is longer than the whole fade, so one that had been left running would show by now.
    pumpMessages (150);
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 0.0f);

    // A repeated bypass notification while faded in does not restart the fade.
    bypass (true);
    finishAnimations();
    // The alpha is read straight after the call; a restarted fade would begin from transparent and
    // read below 1.
    ed.updateGlobalEnable (true);
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 1.0f);
}

TEST_F (SpaceEditor, LabelsAndPopUpsShowTheValuesTheGraphComputes)
{
    auto& ed = editor();

    // The decay-time label follows the reverb's decay time, not the knob.
    auto* display = space->getSpace().nodes().convolutionReverb->findParameter ("decayTimeDisplay");
    ASSERT_NE (display, nullptr);
    const auto before = ed.spacePanel.reverbTimeValue.valueText();
    // Picks a normalised value at least 0.3 away from the present one, so the text has to change:
    // 0.4 goes to 0.8, 0.6 to 0.2.
    const float other = display->getValue() < 0.5f ? 0.8f : 0.2f;
    display->setValueNotifyingHost (other);
    deliverPendingWork();
    EXPECT_NE (ed.spacePanel.reverbTimeValue.valueText(), before);
    EXPECT_EQ (ed.spacePanel.reverbTimeValue.valueText(), display->getCurrentValueAsText());

    // The dry pop-up shows the dry path's gain in dB.
    auto* gain = space->getDryNodes().dryGain->findParameter ("gain");
    auto& field = ed.dryKnob.getValueEditor()->editor;
    for (float level : {0.0f, 0.5f, 1.0f})
    {
        setHost ("dry_level", host ("dry_level").convertFrom0to1 (level));
        deliverPendingWork();
        // Only the start is compared, so what the field shows after that text does not matter. The
        // gain parameter's normalised value is converted back to its own units before it is
        // formatted.
        EXPECT_TRUE (field.getText().startsWith (KeloSpaceAudioProcessor::dryGainToText (gain->convertFrom0to1 (gain->getValue()), 0)))
            << level << " " << field.getText();
    }
}

// Each pair of meter widgets shows, channel by channel, the node of its name.
TEST_F (SpaceEditor, EachMeterShowsTheNodeOfItsName)
{
    auto& ed = editor();
    auto& panel = ed.spacePanel;
    const auto s = space->getSpace().nodes();
    const std::pair<std::array<SpriteVolumeMeter, 2>*, const zufx::VolumeMeter*> meters[] = {
        {&panel.reverbInMeter, s.reverbInMeter},
        {&panel.reverbDuckMeter, s.reverbDuckMeter},
        {&panel.reverbOutMeter, s.reverbOutMeter},
        {&panel.delayInMeter, s.delayInMeter},
        {&panel.delayDuckMeter, s.delayDuckMeter},
        {&panel.delayOutMeter, s.delayOutMeter},
    };
    for (const auto& [pair, node] : meters)
    {
        // Without this a null node would equal the meter of an unconnected widget, and getName
        // would be called on null.
        ASSERT_NE (node, nullptr);
        for (auto& widget : *pair)
            EXPECT_EQ (widget.getMeter(), node) << node->getName();
    }
}

TEST_F (SpaceEditor, OpensAndClosesRepeatedlyAndFollowsTheUiScale)
{
    expectEveryUiScale (420, 633);
}

// Every meter the editor shows follows the signal while an editor is open; closed,
// the meters' nodes are bypassed and the audio passes them untouched.
TEST_F (SpaceEditor, MetersFollowTheSignalOnlyWhileAnEditorShowsThem)
{
    const auto s = space->getSpace().nodes();
    // Each meter is listed with the graph it is a node of: the two gain meters sit in the main
    // graph, the other six in the space graph.
    const NodesInGraphs meters{
        {&space->mainGraph, space->getGainNodes().inputMeter},
        {&space->mainGraph, space->getGainNodes().outputMeter},
        {s.spaceGraph, s.reverbInMeter},
        {s.spaceGraph, s.reverbDuckMeter},
        {s.spaceGraph, s.reverbOutMeter},
        {s.spaceGraph, s.delayInMeter},
        {s.spaceGraph, s.delayDuckMeter},
        {s.spaceGraph, s.delayOutMeter},
    };

    prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512), input (2, 512);
    juce::MidiBuffer midi;
    auto play = [&] (float amplitude)
    {
        for (int b = 0; b < 20; ++b)
        {
            fillSine (buffer, 48000.0, 1000.0, amplitude);
            // Taken before processing overwrites buffer. When play returns, input and buffer hold
            // the last of the 20 blocks before and after processing, which the comparison further
            // down uses.
            input.makeCopyOf (buffer);
            space->processBlock (buffer, midi);
        }
    };
    // Returns and levels at their defaults: the dry signal alone comes out.
    auto inputLevels = [&]
    { return std::array<float, 4>{space->getGainNodes().inputMeter->getLevel (0), space->getGainNodes().outputMeter->getLevel (0), s.reverbInMeter->getLevel (0), s.delayInMeter->getLevel (0)}; };

    expectNodesBypassed (meters, false);
    play (0.1f);
    const auto open = inputLevels();
    for (auto level : open)
        EXPECT_GT (level, 0.0f);

    wrapper.reset();
    expectNodesBypassed (meters, true);
    play (0.9f);
    const auto closed = inputLevels();
    // The signal is nine times louder now, so a meter still running would read above its earlier
    // level; one that holds or falls back passes.
    for (size_t i = 0; i < open.size(); ++i)
        EXPECT_LE (closed[i], open[i]) << "meter " << i << " followed a louder signal unviewed";
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;

    openEditor();
    expectNodesBypassed (meters, false);
    // The amplitude is the same as while closed, so a rise above the first readings comes from the
    // meters running again for the reopened editor.
    play (0.9f);
    const auto reopened = inputLevels();
    for (size_t i = 0; i < open.size(); ++i)
        EXPECT_GT (reopened[i], open[i]) << "meter " << i;
}

TEST_F (SpaceEditor, EveryValueFieldTakesBackTheTextItShows)
{
    kelotest::expectEveryFieldTakesItsOwnText (editor());
}
