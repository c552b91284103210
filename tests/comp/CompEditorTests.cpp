/*
 * Opens the Comp editor through a shared fixture and compares its components with figures typed in
 * here. Layout tests walk a table of rows, with a second map for components whose bounds change
 * after the layout. Behaviour tests move host parameters or type into fields, let pending work
 * run, and then look at the components or the processor. The editor and processor are linked both
 * ways: typed text has to arrive as a threshold, bypass has to alter the controls, and closing the
 * editor has to bypass the meter nodes.
 */
#include "CompFixture.h"

#include "dsp/Compressor.h"
#include "dsp/VolumeMeter.h"
#include "products/comp/KeloCompAudioProcessorEditor.h"
#include "support/PendingWork.h"
#include "support/ProductEditorTestSupport.h"
#include "ui/OutputGainText.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

#include <cmath>
#include <map>

// Kelo Comp's editor as its design describes it: every figure below is typed from the
// design's tables, not read from the layout data.
using namespace kelotest;

namespace
{
// Adds to the shared editor fixture the two things these tests need repeatedly: switching bypass
// and reading the gate's threshold.
class CompEditor : public ProductEditorFixture<CompFixture, KeloCompAudioProcessorEditor>
{
protected:
    void bypass (bool bypassed)
    {
        // The parameter says whether the plug-in is enabled, so bypass is its inverse. Messages
        // are pumped afterwards so that the editor has reacted before the caller looks at it.
        comp->globalEnableParameter->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
        pumpMessages (20);
    }

    // Returns the threshold in its own units by converting the node's normalised value. It reads
    // the node and not the gate control, so it shows what the mapping has really set.
    float threshold() { return param (comp->getDynamics().nodes().gateExpander, "threshold").convertFrom0to1 (param (comp->getDynamics().nodes().gateExpander, "threshold").getValue()); }
};

// A row holds a component's name, x, y, width, height and parent. Rows shared with other editors
// are joined in at their place, so moving a group changes the order of the whole list. The
// rectangles are those of the layout; later growth belongs in the map below.
const std::vector<DesignRow> designRows = joinRows ({
    {
        {"backgroundImage", 0, 0, 420, 560, ""},
        {"creditScreenBackground", 0, 0, 420, 560, "creditScreen"},
        {"moduleGlow", 154, 65, 113, 113, ""},
    },
    headerRows(),
    gainAndModeRows(),
    {
        {"*modeIcons[0]", 102, 31, 216, 174, ""},
        {"*modeIcons[1]", 102, 31, 216, 174, ""},
        {"*modeIcons[2]", 102, 31, 216, 174, ""},
        {"*modeIcons[3]", 102, 31, 216, 174, ""},
        {"*modeIcons[4]", 102, 31, 216, 174, ""},
        {"*modeIcons[5]", 102, 31, 215, 174, ""},
        {"*modeIcons[6]", 102, 31, 246, 126, ""},
        {"*modeLabels[0]", 173, 172, 75, 16, ""},
        {"*modeLabels[1]", 173, 172, 75, 16, ""},
        {"*modeLabels[2]", 173, 172, 75, 15, ""},
        {"*modeLabels[3]", 173, 172, 75, 15, ""},
        {"*modeLabels[4]", 173, 172, 75, 16, ""},
        {"*modeLabels[5]", 151, 173, 118, 15, ""},
        {"*modeLabels[6]", 151, 173, 118, 15, ""},
        {"compMeter", 157, 228, 35, 289, ""},
        {"gateMeter", 64, 229, 37, 281, ""},
        {"gateSlider", 52, 236, 60, 300, ""},
        {"compKnob", 211, 233, 160, 160, ""},
    },
    creditScreenRows (454, 207),
    {
        {"screenModOff", 214, 430, 147, 61, ""},
        {"compColorValue", 224, 440, 133, 33, ""},
        {"glareImage", 2, 62, 415, 400, ""},
    },
});

/** What the steps after the layout make of a row's rectangle. */
const std::map<juce::String, juce::Rectangle<int>> grownAfterLayout = {
    {"prevModeButton", {20, 86, 40, 67}},      // border 25, 20, 25, 10
    {"nextModeButton", {361, 86, 40, 67}},     // border 25, 10, 25, 20
    {"*modeSelectors[0]", {175, 193, 10, 10}}, // seven selectors: the row starts at 178, grown by 3
    {"gateSlider", {52, 229, 60, 307}},        // the thumb reaches 7 pixels above the frame
};
} // namespace

TEST_F (CompEditor, EveryRowHasItsNameParentPlaceAndStackingOrder)
{
    auto& ed = editor();
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 420, 560));

    // The map takes precedence for the rows it names, such as the gate slider: 7 pixels more at
    // the top turn y 236 and height 300 into 229 and 307.
    expectDesignRows (designRows, grownAfterLayout);
}

TEST_F (CompEditor, GateTrackIs232PixelsOnItsSheet)
{
    // w = 60: v = 14; thumb at the bottom (0, 225, 60, 60), top-left at the top (0, -7).
    const auto t = KeloCompAudioProcessorEditor::gateSliderTrack (60);
    // From y 225 down to -7 the thumb travels 232 pixels, the figure in the test's name.
    EXPECT_EQ (t.start, juce::Rectangle<int> (0, 225, 60, 60));
    EXPECT_EQ (t.end, juce::Point<int> (0, -7));
    // An odd excess truncates toward zero: w = 33 gives v = 0.
    EXPECT_EQ (KeloCompAudioProcessorEditor::gateSliderTrack (33).end, juce::Point<int> (0, 7));

    auto& s = editor().gateSlider;
    // A drag over 232 pixels covers the full range, equal to the thumb's travel, so the thumb
    // keeps pace with the mouse.
    EXPECT_EQ (s.getMouseDragSensitivity(), 232);
    EXPECT_EQ (s.spriteBorder, juce::BorderSize<int> (7, 0, 0, 0));
    // In the grown slider's coordinates: shifted down by the border.
    EXPECT_EQ (s.thumbAtStart, juce::Rectangle<int> (0, 232, 60, 60));
    // The 7 pixel border moves both ends down: 225 becomes 232 and -7 becomes 0.
    EXPECT_EQ (s.thumbAtEnd, juce::Point<int> (0, 0));
    // One frame per value along the sheet's 128 columns.
    EXPECT_EQ (s.getSpriteName(), "gate-slider");
    EXPECT_EQ (s.columns, 128);
    EXPECT_EQ (s.rows, 1);
    // The parameter's two ends must select the sheet's first and last columns, 0 and 127. The
    // frame follows the parameter through pending work, so that has to be delivered before each
    // check.
    setHost ("dyn_gate", comp->gateParameter->range.end);
    deliverPendingWork();
    EXPECT_EQ (s.frameColumn, 127);
    setHost ("dyn_gate", comp->gateParameter->range.start);
    deliverPendingWork();
    EXPECT_EQ (s.frameColumn, 0);
}

TEST_F (CompEditor, PopUpsTooltipsDialogsAndTheColourDisplay)
{
    auto& ed = editor();
    // Each entry ties a control to the look of its pop-up and to the rectangle where it must open.
    expectValuePopUps ({
        {&ed.dynamicsPanel.compKnob, "value-editor", {266, 214, 51, 32}},
        {&ed.gateSlider, "value-editor-large", {51, 510, 63, 32}},
    });

    expectTooltips ({
        {"tooltip-bypass", {200, 47, 222, 81}},
        {"tooltip-toggle", {113, 47, 280, 100}},
        {"tooltip-save-new", {125, 47, 257, 81}},
        {"tooltip-preset", {82, 47, 284, 106}},
        {"tooltip-history", {29, 47, 224, 81}},
        {"tooltip-input", {4, 95, 357, 82}},
        {"tooltip-output", {153, 196, 269, 83}},
        {"tooltip-mode-select", {75, 196, 275, 116}},
        {"tooltip-gr", {102, 146, 286, 85}},
        {"tooltip-comp", {163, 386, 202, 81}},
        {"tooltip-comp-color", {163, 361, 257, 83}},
        {"tooltip-gate", {52, 127, 275, 105}},
    });
    // The dialogs are checked against the child index of the last tooltip, which serves as the
    // reference for their position in the stack.
    expectPresetDialogs (ed.getIndexOfChildComponent (ed.getTooltips().getLast()));

    auto& d = ed.dynamicsPanel.compColorValue;
    EXPECT_EQ (d.textArea, juce::Rectangle<int> (0, 0, 117, 33));
    // The text editor is 2 pixels wider than the painted text area, 119 against 117, while both
    // start at the same corner and share the height.
    EXPECT_EQ (d.editor.getBounds(), juce::Rectangle<int> (0, 0, 119, 33));
    EXPECT_EQ (d.justification, juce::Justification::centredRight);
    EXPECT_FLOAT_EQ (d.valueFont.getHeight(), 14.0f);
    // These are ARGB values. The first three share one colour and differ in opacity, rising from
    // 0xbf to 0xff; the fourth is another colour at about half opacity.
    const juce::uint32 colours[] = {0xbfc3f8ff, 0xd9c3f8ff, 0xffc3f8ff, 0x804a4d61};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (d.stateColours[i], juce::Colour (colours[i])) << i;
    // While typing, the text has the colour of the third state, fully opaque.
    EXPECT_EQ (d.editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffc3f8ff));
}

TEST_F (CompEditor, OutputGainTextsBothWays)
{
    // The infinity sign is not ASCII, so its bytes are passed explicitly as UTF-8.
    const auto minusInfinity = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    // The text changes to minus infinity between -79.8 and -79.9, slightly before the bottom of
    // -80, and stays so for anything lower.
    const std::pair<float, juce::String> toText[] = {
        {-20.0f, "-20.0"},
        {-40.0f, "-40.0"},
        {-79.8f, "-79.8"},
        {-79.9f, minusInfinity},
        {-80.0f, minusInfinity},
        {-200.0f, minusInfinity},
        {0.0f, "0.0"},
    };
    for (const auto& [dB, text] : toText)
        EXPECT_EQ (OutputGainText::outputGainToText (dB, 3), text) << dB;

    // Both spellings of minus infinity mean -80, with or without spaces and unit. Text without a
    // number gives 0, and so do exponents too large to handle, whether positive or negative.
    const std::pair<juce::String, float> fromText[] = {
        {"-inf", -80.0f},
        {" -inf dB", -80.0f},
        {minusInfinity, -80.0f},
        {" " + minusInfinity + " dB ", -80.0f},
        {"-35", -35.0f},
        {" -12.5 dB", -12.5f},
        {"abc", 0.0f},
        {"1e999", 0.0f},
        {"50e4294967295", 0.0f},
        {"7e-4294967295", 0.0f},
    };
    for (const auto& [text, dB] : fromText)
        EXPECT_FLOAT_EQ (OutputGainText::outputGainFromText (text), dB) << text;
}

TEST_F (CompEditor, GatePopUpShowsAndTakesThresholdsThroughTheMapper)
{
    auto* ve = editor().gateSlider.getValueEditor();
    // The pop-up is dereferenced next, so the test cannot go on without it.
    ASSERT_NE (ve, nullptr);
    auto& field = ve->editor;
    // The field writes to one parameter and shows another: it moves the gate control, while its
    // text is the threshold of the expander node.
    EXPECT_EQ (field.getControlParameter(), comp->gateParameter);
    EXPECT_EQ (field.getShownParameter(), comp->getDynamics().nodes().gateExpander->findParameter ("threshold"));

    auto type = [&] (const juce::String& text)
    {
        // The text is set without a notification, so the commit is what applies it, as when a user
        // finishes typing. Delivering pending work lets the threshold follow before it is read.
        field.setText (text, false);
        field.commitText();
        deliverPendingWork();
    };
    const auto minusInfinity = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

    // At the slider's minimum the mapped threshold is the range's bottom, shown as "-∞".
    setHost ("dyn_gate", comp->gateParameter->range.start);
    deliverPendingWork();
    EXPECT_NEAR (threshold(), -80.0f, 1.0e-3f);
    EXPECT_EQ (field.getText().trim(), minusInfinity);

    type ("-35");
    // The tolerance is wider than at the bottom of the range because the typed value passes
    // through the mapping in both directions.
    EXPECT_NEAR (threshold(), -35.0f, 0.05f);
    EXPECT_EQ (field.getText().trim(), "-35.0");
    // Kept for the end of the test, where typing the same text again must bring back the same
    // control value.
    const float gateAt35 = comp->gateParameter->get();

    for (const auto& text : {juce::String (" -inf dB"), minusInfinity})
    {
        // Moves the threshold away from the bottom first; otherwise the second spelling would pass
        // even if it were ignored.
        type ("-35");
        type (text);
        EXPECT_NEAR (threshold(), -80.0f, 1.0e-3f) << text;
    }
    type ("-35");
    EXPECT_FLOAT_EQ (comp->gateParameter->get(), gateAt35);
}

TEST_F (CompEditor, BypassChangesTheKnobLookAndLeavesTheMeters)
{
    auto& ed = editor();
    // The gate's sheet has no greyed look: its thumb fades instead of staying lit.
    EXPECT_GT (strongestAlpha (ed.gateSlider), 0.9f);
    // The thumb is measured by its strongest alpha: above 0.9 when active and below 0.5 when
    // bypassed.
    bypass (true);
    EXPECT_LT (strongestAlpha (ed.gateSlider), 0.5f);
    EXPECT_EQ (ed.dynamicsPanel.compKnob.currentLook(), 1);
    EXPECT_EQ (ed.dynamicsPanel.compKnob.lookDisabled, -1);
    // The casts give the list a single element type, which the three different component classes
    // would not have by themselves.
    for (juce::Component* c : {(juce::Component*) &ed.dynamicsPanel.compKnob, (juce::Component*) &ed.gateSlider, (juce::Component*) &ed.dynamicsPanel.compColorValue})
        EXPECT_FALSE (c->isEnabled()) << c->getName();
    // Meters must stay enabled and keep their timers during bypass, in contrast to the controls
    // above.
    for (auto* m : {&ed.compMeter, &ed.gateMeter})
    {
        EXPECT_TRUE (m->isEnabled()) << m->getName();
        EXPECT_TRUE (m->isTimerRunning()) << m->getName();
    }
    EXPECT_EQ (ed.compMeter.getMeter(), comp->getDynamics().nodes().compMeter);
    EXPECT_EQ (ed.gateMeter.getMeter(), comp->getDynamics().nodes().gateMeter);

    // Switching back must restore look, opacity and enabled state, so nothing of the bypass may
    // stick.
    bypass (false);
    EXPECT_GT (strongestAlpha (ed.gateSlider), 0.9f);
    EXPECT_EQ (ed.dynamicsPanel.compKnob.currentLook(), 0);
    for (juce::Component* c : {(juce::Component*) &ed.dynamicsPanel.compKnob, (juce::Component*) &ed.gateSlider, (juce::Component*) &ed.dynamicsPanel.compColorValue})
        EXPECT_TRUE (c->isEnabled()) << c->getName();
}

TEST_F (CompEditor, ClicksOnTheGlareReachTheControlsBelow)
{
    auto& ed = editor();
    // The colour display's centre lies under the glare (2..417, 62..462).
    const auto centre = ed.dynamicsPanel.compColorValue.getBounds().getCentre().withY (450);
    // The point's y is set to 450, inside the display (440 to 473) and above the glare's lower
    // edge at 462. Should the layout move, this check fails before the hit test loses its meaning.
    ASSERT_TRUE (ed.glareImage.getBounds().contains (centre));
    auto* hit = ed.getComponentAt (centre);
    ASSERT_NE (hit, nullptr);
    // The hit may be a child of the display, such as its text editor, so both are accepted.
    EXPECT_TRUE (hit == &ed.dynamicsPanel.compColorValue || ed.dynamicsPanel.compColorValue.isParentOf (hit)) << hit->getName();
}

TEST_F (CompEditor, OpensAndClosesRepeatedlyAtEveryUiScale)
{
    expectEveryUiScale (420, 560);
}

// Pictures of the editor (headless) for a look by eye, at 100 % and 200 %, on and
// bypassed, under the test folder.
TEST_F (CompEditor, Pictures)
{
    savePictures ("kelo-comp");
}

// The meters the editor shows run only while it is open; closed, their nodes are bypassed.
TEST_F (CompEditor, TheMetersItShowsRunOnlyWhileItIsOpen)
{
    const auto d = comp->getDynamics().nodes();
    // Each meter is paired with the graph that holds it, since they are spread over the main,
    // dynamics and compressor graphs.
    const NodesInGraphs meters{
        {&comp->mainGraph, comp->getGainNodes().inputMeter},
        {&comp->mainGraph, comp->getGainNodes().outputMeter},
        {d.dynamicsGraph, d.gateMeter},
        {d.compressorGraph, d.compMeter},
    };

    expectNodesBypassed (meters, false);
    // Destroys the editor while the processor lives on, so the node pointers gathered above can
    // still be checked. Opening it again must wake the same nodes.
    wrapper.reset();
    expectNodesBypassed (meters, true);
    openEditor();
    expectNodesBypassed (meters, false);
}

TEST_F (CompEditor, EveryValueFieldTakesBackTheTextItShows)
{
    // Guards against fields whose displayed text, with its unit or infinity sign, could not be
    // read back.
    kelotest::expectEveryFieldTakesItsOwnText (editor());
}
