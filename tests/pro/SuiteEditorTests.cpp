/*
 * Opens the plug-in's editor from the processor without a window, then checks where the layout
 * puts its widgets and how they respond to parameters, clicks and undo. The fixture opens one
 * editor per test and closes it before the processor goes. Tests reach widgets through members or
 * by path string, change state through host parameters or triggered clicks, and read back bounds,
 * stacking, frame rows, opacity and parameter values. Clicks and fades finish asynchronously, so a
 * test has to pump messages or finish animations before it looks at the result.
 */
#include "ProFixture.h"
#include "SuiteLayoutExpectations.h"

#include "products/pro/KeloProAudioProcessorEditor.h"
#include "support/PendingWork.h"
#include "support/ProductEditorTestSupport.h"
#include "ui/GraphicsResource.h"
#include "ui/ResizableEditor.h"

#include <map>

// The suite's real editor, in-process and headless, with the embedded art.
namespace
{
using Wrapper = ResizableEditor<KeloProAudioProcessorEditor>;

class SuiteEditorTest : public kelotest::ProFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to come first: the editor is created from pro, which the next line
        // already uses.
        ProFixture::SetUp();
        // createEditor returns a plain editor pointer. The cast gives null if it is not the
        // expected resizable wrapper, and the assertion then ends the test before anything
        // dereferences it.
        wrapper.reset (dynamic_cast<Wrapper*> (pro->createEditor()));
        ASSERT_NE (wrapper, nullptr);
    }

    void TearDown() override
    {
        // An editor refers to its processor, so it must be destroyed before the base fixture tears
        // down.
        wrapper.reset();
        ProFixture::TearDown();
    }

    KeloProAudioProcessorEditor& editor() { return wrapper->getEditor(); }

    // Finds a widget by the same path string the layout uses. A missing path throws with its name
    // in the message, so callers can use the returned reference without a null check.
    juce::Component& widget (const juce::String& path)
    {
        auto* c = editor().findComponent (path);
        if (c == nullptr)
            throw std::runtime_error (("no widget " + path).toStdString());
        return *c;
    }

    // Owns the open editor. Tests that reset it close that editor, and references from editor() or
    // widget() dangle from then on.
    std::unique_ptr<Wrapper> wrapper;
};

// Makes a single click event without a drag. The position is in the component's own coordinates
// and also serves as the mouse-down position, and both times are equal, so the event reads as a
// press that has not moved.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}

// Returns the bounds a widget has once the layout is finished, or laidOut unchanged for a path not
// in the table. Arrow buttons gain 20 pixels on the outer side, 10 on the inner and 25 above and
// below: 31, 155, 10, 17 becomes 11, 130, 40, 67. The first selector starts a row centred on its
// laid-out mark: the mark's centre 137 less half of 7 times 10 gives 102. The gate thumb moves
// into its slider's coordinates: 16 - 7 = 9 and 591 - 268 = 323. The delay mode button grows by 6
// on each side.
juce::Rectangle<int> grownBounds (const juce::String& path, juce::Rectangle<int> laidOut)
{
    // What the post-layout steps make of the layout's rectangles, from the design's text.
    static const std::map<juce::String, juce::Rectangle<int>> derived = {
        {"dynDisplay->prevModeButton", {11, 130, 40, 67}},
        {"dynDisplay->nextModeButton", {223, 130, 40, 67}},
        {"toneDisplay->prevModeButton", {284, 130, 40, 67}},
        {"toneDisplay->nextModeButton", {496, 130, 40, 67}},
        {"spaceDisplay->prevModeButton", {557, 130, 40, 67}},
        {"spaceDisplay->nextModeButton", {769, 130, 40, 67}},
        {"sfxDisplay->prevModeButton", {830, 130, 40, 67}},
        {"sfxDisplay->nextModeButton", {1042, 130, 40, 67}},
        {"*dynDisplay->modeSelectors[0]", {102, 234, 10, 10}},
        {"*toneDisplay->modeSelectors[0]", {375, 234, 10, 10}},
        {"*spaceDisplay->modeSelectors[0]", {613, 234, 10, 10}},
        {"*sfxDisplay->modeSelectors[0]", {901, 234, 10, 10}},
        {"gateSlider.thumb", {9, 323, 42, 46}},
        {"delayModeButton", {762, 543, 30, 24}},
    };
    auto it = derived.find (path);
    return it != derived.end() ? it->second : laidOut;
}
} // namespace

TEST_F (SuiteEditorTest, EveryWidgetWhereTheDesignPutsItAfterCreation)
{
    auto& ed = editor();
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 1094, 700));

    // Sliders whose travel leaves their frame grow (their position is kept), and the
    // credit screen's size buttons are enlarged around their place by the editor base.
    const juce::StringArray mayGrow{"eqSlider[0]", "eqSlider[1]", "eqSlider[2]", "airSlider", "hpfSlider", "lpfSlider",
                                    "spaceColorSlider", "gateSlider", "uiScaleButtons[0]", "uiScaleButtons[1]",
                                    "uiScaleButtons[2]", "uiScaleButtons[3]", "uiScaleButtons[4]"};
    for (const auto& w : kelotest::expectedWidgets())
    {
        // The placeholder has an entry in the layout but no place in the finished editor, so the
        // name and bounds checks below are skipped for it.
        if (w.path == "gateSlider.thumbMaxPlaceholder")
        {
            // It only marked the handle's top: gone from the slider after the layout.
            EXPECT_EQ (widget (w.path).getParentComponent(), nullptr);
            continue;
        }
        auto& c = widget (w.path);
        // The editor base names its size buttons itself (the credit screen's step runs later).
        if (!w.path.startsWith ("uiScaleButtons"))
        {
            // The name has to equal the path exactly, including the leading asterisk and the index
            // in brackets.
            EXPECT_EQ (c.getName(), w.path);
        }
        const auto expected = grownBounds (w.path, w.bounds);
        if (mayGrow.contains (w.path))
        {
            // A grown frame has no fixed size here, so the check is looser: the frame must still
            // cover the centre of the designed rectangle. For gateSlider at 7, 268, 60, 375 that
            // is the point 37, 455.
            EXPECT_TRUE (c.getBounds().contains (expected.getCentre())) << w.path << " " << c.getBounds().toString();
        }
        else
        {
            EXPECT_EQ (c.getBounds(), expected) << w.path;
        }
    }

    // The rest of each selector row, 10 pixels apart, below the first in the stacking order.
    for (auto [panel, count, firstX] : {std::tuple{"dynDisplay", 7, 102}, {"toneDisplay", 7, 375}, {"spaceDisplay", 14, 613}, {"sfxDisplay", 11, 901}})
    {
        // Only the first selector of a row is in the expectations list, so the others are checked
        // here against its position. The counts 7, 7, 14 and 11 match the mode counts in that
        // list.
        auto& first = widget ("*" + juce::String (panel) + "->modeSelectors[0]");
        for (int i = 1; i < count; ++i)
        {
            auto& s = widget ("*" + juce::String (panel) + "->modeSelectors[" + juce::String (i) + "]");
            // The seventh selector of dynDisplay, for example, starts at 102 + 10 * 6 = 162.
            EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (firstX + 10 * i, 234, 10, 10)) << panel << i;
            EXPECT_LT (ed.getIndexOfChildComponent (&s), ed.getIndexOfChildComponent (&first));
        }
    }

    // Slider travel, in the editor's coordinates (a slider grows when its travel leaves
    // its frame, so its own coordinates shift with it).
    struct Travel
    {
        // Start is the whole thumb rectangle at the low end of the travel, end just its top-left
        // corner at the other end, because the size does not change.
        SpriteLinearSlider* slider;
        juce::Rectangle<int> start;
        juce::Point<int> end;
    };
    // Some of these travels leave the designed frame. The thumb of eqSlider[1] ends at y 415 while
    // its frame starts at 417, and the space colour thumb starts at x 584 with a frame from 588.
    const Travel travels[] = {
        {&ed.tonePanel.hpfSlider, {315, 599, 27, 45}, {465, 599}},
        {&ed.tonePanel.lpfSlider, {328, 599, 27, 45}, {478, 599}},
        {&ed.spacePanel.spaceColorSlider, {584, 591, 37, 55}, {746, 591}},
        {&ed.tonePanel.airSlider, {492, 514, 40, 40}, {492, 415}},
        {&ed.tonePanel.eqSlider[1], {356, 514, 40, 40}, {356, 415}},
        {&ed.gateSlider, {7, 584, 60, 60}, {7, 282}},
    };
    for (auto& t : travels)
    {
        // Read after the layout, when a frame may already have grown. Adding it turns the slider's
        // own thumb coordinates back into the editor's, which do not depend on the growth.
        const auto origin = t.slider->getPosition();
        EXPECT_EQ (t.slider->thumbAtStart + origin, t.start) << t.slider->getName();
        EXPECT_EQ (t.slider->thumbAtEnd + origin, t.end) << t.slider->getName();
    }
    // In the slider's own coordinates. With the slider's top at 268 the meter starts at 268 + 41 =
    // 309 and is 308 high, in line with compMeter and deEssMeter.
    EXPECT_EQ (ed.gateSlider.meterBounds, juce::Rectangle<int> (27, 41, 6, 308));
    // Both ends come from the layout's two handle marks less the slider's top: 591 - 268 = 323 at
    // zero and 296 - 268 = 28 at one. The value runs upwards, so the larger y belongs to zero.
    EXPECT_EQ (ed.gateSlider.thumbYAtZero, 323);
    EXPECT_EQ (ed.gateSlider.thumbYAtOne, 28);
    EXPECT_TRUE (ed.tonePanel.lpfSlider.inverted);
    // The field is 96 wide in the layout, so its text gets 12 pixels less than the full width.
    EXPECT_EQ (ed.dynamicsPanel.compColorValue.textArea.getWidth(), 84);
    // The text starts 30 pixels in and takes the remaining 45 of the field's 75.
    EXPECT_EQ (ed.spacePanel.delayTimeValue.textArea, juce::Rectangle<int> (30, 0, 45, 24));

    // Stacking: background lowest, the spectrum right behind the curve view, the value
    // editors above the glare, the tooltips above them, the save dialog topmost.
    EXPECT_EQ (ed.getChildComponent (0), &widget ("backgroundImage"));
    // Exactly one apart: a component slipped in between the spectrum and the curve would fail
    // this, where a plain less-than would not.
    EXPECT_EQ (ed.getIndexOfChildComponent (&ed.tonePanel.eqFFTDisplayView) + 1, ed.getIndexOfChildComponent (&ed.tonePanel.eqCurveView));
    const int glare = ed.getIndexOfChildComponent (&widget ("glareImage"));
    const int gateEditor = ed.getIndexOfChildComponent (ed.gateSlider.getValueEditor());
    const int firstTooltip = ed.getIndexOfChildComponent (ed.getTooltips().getFirst());
    EXPECT_LT (glare, gateEditor);
    EXPECT_LT (gateEditor, firstTooltip);
    EXPECT_EQ (ed.getTooltips().size(), 46);
    // A component that is not a child of the editor has index -1, so this also fails if the dialog
    // was never added to the editor.
    EXPECT_LT (ed.getIndexOfChildComponent (ed.getTooltips().getLast()), ed.getIndexOfChildComponent (ed.savePresetDialog.get()));
}

TEST_F (SuiteEditorTest, HoldingACurvePointShowsItsFrequencyPopUpAndItsBandsGainPopUp)
{
    auto& ed = editor();
    auto& view = ed.tonePanel.eqCurveView;
    // One row per curve point, in the order of view.points: the x of its pop-up in the editor and
    // the parameter the pop-up edits. The y of 241 is shared.
    const struct
    {
        int x;
        const char* frequencyId;
    } handles[] = {{345, "tone_low_freq"}, {402, "tone_mid_freq"}, {461, "tone_high_freq"}};
    for (size_t handle = 0; handle < 3; ++handle)
    {
        SCOPED_TRACE (handle);
        auto* own = view.points[handle].valueEditor.get();
        ASSERT_NE (own, nullptr) << "the layout made no pop-up the view knows";
        EXPECT_EQ (own->getParentComponent(), &ed);
        EXPECT_EQ (own->getPosition(), juce::Point<int> (handles[handle].x, 241));
        EXPECT_EQ (own->getControlParameter(), &host (handles[handle].frequencyId));

        // Positions are in the curve view's coordinates, which is what mouseAt expects for an
        // event sent to that view.
        const auto at = view.getHandlePositions()[handle];
        view.mouseDown (mouseAt (view, at));
        EXPECT_TRUE (own->isVisible());
        // Point and band share an index, so pressing point 1 shows the value editor of eqSlider[1]
        // next to the point's own frequency pop-up.
        EXPECT_TRUE (ed.tonePanel.eqSlider[handle].getValueEditor()->isVisible());
        view.mouseUp (mouseAt (view, at));
        // Releasing does not hide the pop-up at once; it starts the pop-up's timer with the fade
        // delay. The test checks the interval instead of waiting for it to run out.
        EXPECT_EQ (own->getTimerInterval(), EQCurveView::popUpFadeDelayMs);
        // Both are hidden by hand, so a pop-up still open from this pass cannot satisfy the
        // visibility checks of a later one.
        own->setVisible (false);
        ed.tonePanel.eqSlider[handle].getValueEditor()->setVisible (false);
    }
}

TEST_F (SuiteEditorTest, GateHandleKeepsItsTravelWhenTheEditorOpensOnAnInactiveDynamicsModule)
{
    // Opened with Tone soloed or Dynamics off, or the plug-in bypassed: the panel disables
    // the gate fader while the editor is built, before its travel is known.
    const std::pair<const char*, float> states[] = {{"solo", 2.0f}, {"dyn_enable", 0.0f}, {"globalEnable", 0.0f}};
    for (auto [id, value] : states)
    {
        // The old editor is closed before the parameters change, so the next one meets the
        // inactive state while it is being built, not as a later update.
        wrapper.reset();
        const auto before = hostPlain (id);
        // A value between the ends, so that a lost travel shows up in the handle's position.
        setHost ("dyn_gate", 0.25f);
        setHost (id, value);
        wrapper.reset (dynamic_cast<Wrapper*> (pro->createEditor()));
        auto& gate = editor().gateSlider;
        EXPECT_FALSE (gate.isEnabled()) << id;
        EXPECT_EQ (gate.thumbYAtZero, 323) << id;
        EXPECT_EQ (gate.thumbYAtOne, 28) << id;
        // Linear between the two ends: a slider value of 0.25 gives 0.25 * -295 + 323 = 249.25,
        // rounded to 249.
        EXPECT_EQ (gate.thumb.getY(), juce::roundToInt (gate.getValue() * (28 - 323) + 323)) << id;
        EXPECT_EQ (gate.thumb.getX(), 9) << id;
        // Restores this parameter so that the next state is tested by itself.
        setHost (id, before);
    }
}

TEST_F (SuiteEditorTest, SoloOnAnOffModuleAndTheOtherPanelsLook)
{
    setHost ("tone_enable", 0.0f);
    auto& ed = editor();
    auto* undo = ed.getUndoManager();
    ASSERT_NE (undo, nullptr);
    // Starts from an empty history, so the undo checks below see just what the click records.
    undo->clearUndoHistory();

    // triggerClick posts the click instead of running it, so nothing has changed until messages
    // are pumped.
    ed.toneDisplay->soloButton.triggerClick();
    kelotest::pumpMessages (20);  // the click
    kelotest::finishAnimations(); // the screen-off fades

    // Soloing a module that is off also switches it on. The solo value 2 is the tone panel's own
    // index; 0 means no solo.
    EXPECT_EQ (hostPlain ("tone_enable"), 1.0f);
    EXPECT_EQ (hostPlain ("solo"), 2.0f);

    struct PanelRow
    {
        ModuleDisplay* panel;
        bool active;
        // The dark layer over the module's screen, null for sfxDisplay, which is checked without
        // one.
        juce::Component* screenOff;
    };
    const PanelRow rows[] = {
        {ed.dynDisplay.get(), false, &ed.dynScreenModOff},
        {ed.toneDisplay.get(), true, &ed.toneScreenModOff},
        {ed.spaceDisplay.get(), false, &ed.spaceScreenModOff},
        {ed.sfxDisplay.get(), false, nullptr},
    };
    for (auto& r : rows)
    {
        auto& p = *r.panel;
        const int i = p.getIndex();
        // The rows differ by widget: an inactive panel shows row 3 on its bypass button and trim
        // knob, but row 1 on its header and on the module's other knobs.
        EXPECT_EQ (p.bypassButton.cellFor (false, false, false, false).row, r.active ? 0 : 3) << i;
        EXPECT_EQ (p.header.frameRow, r.active ? 0 : 1) << i;
        EXPECT_EQ (p.glow.isVisible(), r.active) << i;
        EXPECT_EQ (p.trimKnob.lookNormal, r.active ? 0 : 3) << i;
        // Depends on which panel is soloed, not on whether a module is on: only index 2 matches
        // the solo value.
        EXPECT_EQ (p.soloButton.cellFor (false, false, false, false).row, i == 2 ? 0 : 3) << i;
        // Bypass and solo stay enabled on panels silenced by another's solo, unlike under the
        // global bypass, so the solo can still be moved or cleared from there.
        EXPECT_TRUE (p.bypassButton.isEnabled()) << i;
        EXPECT_TRUE (p.soloButton.isEnabled()) << i;
        EXPECT_EQ (p.modes.prevModeButton.isEnabled(), r.active) << i;
        EXPECT_EQ (p.modes.modeSelectors[0]->isEnabled(), r.active) << i;
        EXPECT_EQ (p.modes.modeSelectors[1]->cellFor (false, false, false, false).row, r.active ? 1 : 5) << i;
        for (auto* panel : ed.getModuleControls (i).panels)
            for (auto* k : panel->getKnobsAndSliders())
            {
                EXPECT_EQ (k->lookNormal, r.active ? 0 : 1) << i;
                EXPECT_EQ (k->isEnabled(), r.active) << i;
            }
        if (r.screenOff != nullptr)
        {
            EXPECT_FLOAT_EQ (r.screenOff->getAlpha(), r.active ? 0.0f : 1.0f) << i;
        }
    }
    EXPECT_FALSE (ed.spacePanel.reverbDuckValue.isEnabled());
    EXPECT_FALSE (ed.spaceRouteButton.isEnabled());

    // One undo step: the solo; the module stays on.
    EXPECT_EQ (undo->getUndoDescription(), "ModuleDisplay::soloButton change solo");
    // Undo takes back the solo but leaves tone_enable at 1, and nothing remains to undo: switching
    // the module on is no part of the history.
    undo->undo();
    kelotest::deliverPendingWork();
    EXPECT_EQ (hostPlain ("solo"), 0.0f);
    EXPECT_EQ (hostPlain ("tone_enable"), 1.0f);
    EXPECT_FALSE (undo->canUndo());

    // The soloed panel's solo button clears the solo.
    ed.sfxDisplay->soloButton.triggerClick();
    // The first click has to be delivered before the second is triggered, because the second must
    // find the panel already soloed in order to clear it.
    kelotest::deliverPendingWork();
    ed.sfxDisplay->soloButton.triggerClick();
    kelotest::deliverPendingWork();
    EXPECT_EQ (hostPlain ("solo"), 0.0f);
}

TEST_F (SuiteEditorTest, GlobalBypassGreysTheFooterAndDisablesThePanels)
{
    auto& ed = editor();
    // The gate handle and the air, analyser and routing switches have no greyed frame of
    // their own: they fade.
    juce::Component* unframed[] = {&ed.gateSlider.thumb, &ed.tonePanel.airModeButton, &ed.tonePanel.eqFFTDisplayButton,
                                   &ed.spaceRouteButton, &ed.filterRouteButton};
    // Checked before the bypass as a baseline; without it, widgets that are always faint would
    // pass the check for fading below.
    for (auto* c : unframed)
        EXPECT_GT (kelotest::strongestAlpha (*c), 0.9f) << c->getName();

    setHost ("globalEnable", 0.0f);
    kelotest::pumpMessages (200);
    kelotest::finishAnimations();
    for (auto* c : unframed)
        EXPECT_LT (kelotest::strongestAlpha (*c), 0.5f) << c->getName();

    for (auto* knob : {&ed.gains.inputKnob, &ed.gains.outputKnob})
    {
        EXPECT_EQ (knob->lookNormal, 1);
        EXPECT_FALSE (knob->isEnabled());
    }
    EXPECT_FALSE (ed.gains.inputGainEditor.isEnabled());
    EXPECT_FALSE (ed.gains.outputGainEditor.isEnabled());
    // The whole footer recedes: its face under a shade that lies below its widgets, the
    // gain texts at no more than half their normal opacity.
    EXPECT_TRUE (ed.footerShade.isVisible());
    // Index 1 is directly above the background, which is lowest at 0, so the shade darkens the
    // footer's face and leaves its widgets on top.
    EXPECT_EQ (ed.getIndexOfChildComponent (&ed.footerShade), 1);
    EXPECT_LT (ed.getIndexOfChildComponent (&ed.footerShade), ed.getIndexOfChildComponent (&ed.gains.inputKnob));
    EXPECT_TRUE (ed.footerShade.getBounds().contains (ed.gains.inputGainEditor.getBounds()));
    // The fields' normal opacity is 0.6, as checked at the end of this test, so the limit is 0.3
    // plus 0.01 for rounding.
    for (auto* field : {&ed.gains.inputGainEditor, &ed.gains.outputGainEditor})
        EXPECT_LE (field->getAlpha(), 0.5f * 0.6f + 0.01f);
    // The overlay reaches down to the footer: its tail lies right above it, from its foot.
    auto& overlay = widget ("bypassImage");
    EXPECT_TRUE (ed.bypassTail.isVisible());
    EXPECT_EQ (ed.getIndexOfChildComponent (&ed.bypassTail), ed.getIndexOfChildComponent (&overlay) + 1);
    // The overlay is laid out at y 73 with height 548, so the tail starts at 621 and fills the gap
    // down to the footer shade.
    EXPECT_EQ (ed.bypassTail.getY(), overlay.getBottom());
    EXPECT_EQ (ed.bypassTail.getBottom(), ed.footerShade.getY());
    EXPECT_EQ (ed.bypassTail.getWidth(), ed.getWidth());
    for (auto* p : {ed.dynDisplay.get(), ed.toneDisplay.get(), ed.spaceDisplay.get(), ed.sfxDisplay.get()})
    {
        EXPECT_EQ (p->header.frameRow, 0) << p->getIndex(); // still the active look
        // Under the global bypass even the panels' bypass buttons are disabled, whereas a solo
        // elsewhere leaves them usable.
        EXPECT_FALSE (p->bypassButton.isEnabled()) << p->getIndex();
        EXPECT_FALSE (p->trimKnob.isEnabled()) << p->getIndex();
    }
    for (auto* screen : {&ed.dynScreenModOff, &ed.toneScreenModOff, &ed.spaceScreenModOff})
        EXPECT_FLOAT_EQ (screen->getAlpha(), 1.0f);

    // The way back matters as much: the looks, enablement and opacities changed by the bypass must
    // return to their normal values.
    setHost ("globalEnable", 1.0f);
    kelotest::deliverPendingWork();
    EXPECT_EQ (ed.gains.inputKnob.lookNormal, 0);
    EXPECT_TRUE (ed.gains.outputGainEditor.isEnabled());
    EXPECT_FALSE (ed.footerShade.isVisible());
    EXPECT_FALSE (ed.bypassTail.isVisible());
    EXPECT_FLOAT_EQ (ed.gains.outputGainEditor.getAlpha(), 0.6f);
    EXPECT_TRUE (ed.sfxDisplay->trimKnob.isEnabled());
    EXPECT_FLOAT_EQ (ed.toneScreenModOff.getAlpha(), 0.0f);
}

TEST_F (SuiteEditorTest, AirGlowFollowsModeAndAmount)
{
    auto& ed = editor();
    auto& gain = host ("tone_exciter_gain");

    setHost ("airMode", 1.0f); // Vintage
    gain.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (ed.tonePanel.airGlowVintage.isVisible());
    EXPECT_FALSE (ed.tonePanel.airGlow.isVisible());
    // Full amount gives an opacity of 0.8, as 0.8 * 255 = 204. Comparing in 8-bit steps absorbs
    // the rounding of the stored alpha.
    EXPECT_EQ (juce::roundToInt (ed.tonePanel.airGlowVintage.getAlpha() * 255.0f), 204);

    setHost ("airMode", 0.0f); // Modern
    EXPECT_TRUE (ed.tonePanel.airGlow.isVisible());
    EXPECT_FALSE (ed.tonePanel.airGlowVintage.isVisible());
    EXPECT_EQ (juce::roundToInt (ed.tonePanel.airGlow.getAlpha() * 255.0f), 204);
    gain.setValueNotifyingHost (0.0f);
    // Visibility follows the mode alone and opacity the amount, so at zero the chosen glow is
    // still visible but fully transparent.
    EXPECT_TRUE (ed.tonePanel.airGlow.isVisible());
    EXPECT_EQ (ed.tonePanel.airGlow.getAlpha(), 0.0f);
}

TEST_F (SuiteEditorTest, ModeButtonsWrapAndAreOneUndoStepEach)
{
    auto& ed = editor();
    auto* undo = ed.getUndoManager();
    undo->clearUndoHistory();
    setHost ("dyn_mode", 0.0f);

    ed.dynDisplay->modes.prevModeButton.triggerClick();
    kelotest::deliverPendingWork();
    // The dynamics panel has seven modes, 0 to 6, so going back from 0 wraps to 6 and going
    // forward from 6 wraps to 0.
    EXPECT_EQ (hostPlain ("dyn_mode"), 6.0f);
    EXPECT_TRUE (undo->getUndoDescription().startsWith ("ModuleDisplay::prevModeButton change "));
    ed.dynDisplay->modes.nextModeButton.triggerClick();
    kelotest::deliverPendingWork();
    EXPECT_EQ (hostPlain ("dyn_mode"), 0.0f);
    ed.dynDisplay->modes.modeSelectors[3]->triggerClick();
    kelotest::deliverPendingWork();
    EXPECT_EQ (hostPlain ("dyn_mode"), 3.0f);
    EXPECT_TRUE (undo->getUndoDescription().startsWith ("ModuleDisplay mode selector change "));
    // Row 0 is the picked selector's look; an unpicked one in an active panel shows row 1 in the
    // solo test.
    EXPECT_EQ (ed.dynDisplay->modes.modeSelectors[3]->cellFor (false, false, false, false).row, 0);
    // One undo takes back just the selector click, 3 to 0, and leaves the two arrow clicks before
    // it in place.
    undo->undo();
    EXPECT_EQ (hostPlain ("dyn_mode"), 0.0f);
}

// Pictures of the editor (headless) for a look by eye: normal at 50, 100 and 150 %,
// bypassed, and with Tone soloed, under the test folder.
TEST_F (SuiteEditorTest, Pictures)
{
    auto folder = kelotest::freshTempFolder ("suite-editor-pictures");
    auto& ed = editor();
    kelotest::pumpMessages (50);
    // The assertion inside returns from this lambda only, so a picture that cannot be opened is
    // reported and the remaining ones are still made.
    auto save = [&] (const juce::String& name, float scale)
    {
        auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, scale);
        // The scale applies to the pixels, not the layout: 0.5 gives 547 pixels across and 1.5
        // gives 1641.
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1094 * scale));
        auto file = folder.getChildFile (name + ".png");
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    };
    save ("suite-50", 0.5f);
    save ("suite-100", 1.0f);
    save ("suite-150", 1.5f);
    ed.toneDisplay->soloButton.triggerClick();
    kelotest::pumpMessages (200);
    kelotest::finishAnimations();
    save ("suite-solo-tone", 1.0f);
    // A second click clears the solo, so the bypassed picture does not show a soloed panel.
    ed.toneDisplay->soloButton.triggerClick();
    kelotest::pumpMessages (50);
    setHost ("globalEnable", 0.0f);
    kelotest::pumpMessages (300);
    kelotest::finishAnimations();
    save ("suite-bypassed", 1.0f);
}

// Two open editors share the decoded art; it stays while one of them shows it and
// goes when the last one closes.
TEST_F (SuiteEditorTest, OpenEditorsShareTheirArtAndTheLastOneToCloseReleasesIt)
{
    auto* store = GraphicsResource::getInstance();
    // Draws the component with its children into an off-screen image. Art is counted once it has
    // been drawn, and no window here would cause that painting.
    const auto paint = [] (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    };
    paint (*wrapper);
    const auto shown = store->getDecodedBytes();
    EXPECT_GT (shown, 0u);

    std::unique_ptr<Wrapper> second (dynamic_cast<Wrapper*> (pro->createEditor()));
    ASSERT_NE (second, nullptr);
    paint (*second);
    // Only the first editor opens with tooltips on, so their switches show different frames.
    const auto both = store->getDecodedBytes();
    // Allows 2 percent on top: if the first editor decoded 1,000,000 bytes, both together must
    // stay below 1,020,000. Separate copies would come to about double.
    EXPECT_LT (both, shown + shown / 50) << "the second editor decodes next to nothing of its own";

    wrapper.reset();
    EXPECT_GT (store->getDecodedBytes(), both - shown / 50) << "the other editor still shows nearly all of it";
    second.reset();
    // Exactly zero, with no tolerance: the store must keep nothing decoded once neither editor is
    // open.
    EXPECT_EQ (store->getDecodedBytes(), 0u);
}

TEST_F (SuiteEditorTest, EveryValueFieldTakesBackTheTextItShows)
{
    kelotest::expectEveryFieldTakesItsOwnText (editor());
}
