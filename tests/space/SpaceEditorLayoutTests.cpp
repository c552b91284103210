/*
 * Checks where the editor's parts stand, how they stack and which sprite cells and colours they
 * use, against figures typed in here. The layout table goes to a shared row checker together with
 * a second table for the few parts whose bounds change once the layout is done, so such a part is
 * listed with two rectangles. Further tests take up what those rectangles do not show: the
 * selector row's pitch, the slider's travel, text areas, button rows and the places of pop-ups and
 * cards.
 */
#include "SpaceEditorFixture.h"

#include "support/PendingWork.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

#include <map>

// Kelo Space's editor as its design describes it: every figure below is typed from the
// design's tables, not read from the layout data.
using namespace kelotest;

namespace
{
// Member (component name), position, size (the sprite frame unless given), parent.
const std::vector<DesignRow> designRows = joinRows ({
    {
        {"backgroundImage", 0, 0, 420, 633, ""},
        {"creditScreenBackground", 0, 0, 420, 633, "creditScreen"},
        {"moduleGlow", 154, 65, 113, 113, ""},
    },
    headerRows(),
    gainAndModeRows(),
    {
        {"*modeIcons[0]", 127, 47, 166, 151, ""},
        {"*modeIcons[1]", 127, 47, 165, 151, ""},
        {"*modeIcons[2]", 127, 47, 166, 151, ""},
        {"*modeIcons[3]", 127, 47, 166, 151, ""},
        {"*modeIcons[4]", 127, 47, 166, 151, ""},
        {"*modeIcons[5]", 127, 47, 166, 151, ""},
        {"*modeIcons[6]", 127, 47, 165, 151, ""},
        {"*modeIcons[7]", 127, 47, 165, 151, ""},
        {"*modeIcons[8]", 127, 47, 166, 151, ""},
        {"*modeIcons[9]", 127, 47, 166, 151, ""},
        {"*modeIcons[10]", 127, 47, 165, 151, ""},
        {"*modeIcons[11]", 127, 47, 165, 151, ""},
        {"*modeIcons[12]", 127, 47, 165, 151, ""},
        {"*modeIcons[13]", 127, 47, 165, 151, ""},
        {"*modeLabels[0]", 167, 175, 87, 15, ""},
        {"*modeLabels[1]", 167, 175, 87, 15, ""},
        {"*modeLabels[2]", 167, 175, 87, 15, ""},
        {"*modeLabels[3]", 167, 175, 87, 16, ""},
        {"*modeLabels[4]", 167, 175, 87, 16, ""},
        {"*modeLabels[5]", 167, 175, 87, 15, ""},
        {"*modeLabels[6]", 167, 175, 87, 16, ""},
        {"*modeLabels[7]", 167, 175, 87, 16, ""},
        {"*modeLabels[8]", 167, 175, 87, 16, ""},
        {"*modeLabels[9]", 167, 175, 87, 15, ""},
        {"*modeLabels[10]", 151, 175, 118, 15, ""},
        {"*modeLabels[11]", 151, 175, 118, 15, ""},
        {"*modeLabels[12]", 151, 175, 118, 15, ""},
        {"*modeLabels[13]", 151, 175, 118, 15, ""},
        {"reverbInMeter[0]", 71, 249, 13, 54, ""},
        {"reverbInMeter[1]", 79, 249, 13, 54, ""},
        {"reverbDuckMeter[0]", 96, 250, 13, 54, ""},
        {"reverbDuckMeter[1]", 103, 250, 13, 54, ""},
        {"reverbOutMeter[0]", 128, 236, 19, 69, ""},
        {"reverbOutMeter[1]", 143, 236, 19, 69, ""},
        {"delayInMeter[0]", 238, 249, 13, 54, ""},
        {"delayInMeter[1]", 246, 249, 13, 54, ""},
        {"delayDuckMeter[0]", 263, 250, 13, 54, ""},
        {"delayDuckMeter[1]", 270, 250, 13, 54, ""},
        {"delayOutMeter[0]", 295, 236, 19, 69, ""},
        {"delayOutMeter[1]", 310, 236, 19, 69, ""},
        {"dryKnob", 197, 465, 32, 40, ""},
        {"spaceColorSlider", 48, 529, 324, 55, ""},
        {"reverbKnob", 80, 368, 100, 100, ""},
        {"delayKnob", 244, 368, 100, 100, ""},
    },
    creditScreenRows (527, 241),
    {
        {"screenModOff", 45, 227, 331, 303, ""},
        {"reverbDuckValue", 154, 331, 50, 16, ""},
        {"delayDuckValue", 323, 331, 50, 16, ""},
        {"reverbTimeValue", 83, 493, 96, 24, ""},
        {"delayTimeValue", 247, 493, 70, 24, ""},
        {"delayModeButton", 321, 499, 18, 12, ""},
        {"glareImage", 2, 62, 415, 449, ""},
    },
});

/** What the steps after the layout make of a row's rectangle. */
const std::map<juce::String, juce::Rectangle<int>> grownAfterLayout = {
    {"prevModeButton", {20, 86, 40, 67}},      // border 25, 20, 25, 10
    {"nextModeButton", {361, 86, 40, 67}},     // border 25, 10, 25, 20
    {"*modeSelectors[0]", {140, 193, 10, 10}}, // moved to the row's start, grown by 3
    {"delayModeButton", {315, 493, 30, 24}},   // grown by 6
};

using SpaceEditorLayout = SpaceEditorFixture;
} // namespace

TEST_F (SpaceEditorLayout, EveryRowHasItsNameParentPlaceAndStackingOrder)
{
    auto& ed = editor();
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 420, 633));
    EXPECT_EQ (wrapper->getWidth(), 420);
    EXPECT_EQ (wrapper->getHeight(), 633);

    // delayModeButton shows how the two tables combine: 321, 499, 18, 12 in the design, grown by 6
    // on each side, gives 315, 493, 30, 24.
    expectDesignRows (designRows, grownAfterLayout);
}

TEST_F (SpaceEditorLayout, SelectorRowStartsAt143AndGrowsByThree)
{
    // n = 14, w = 4: r = (4 + 10 * 13) / 2 = 67, x0 = 208 + 2 - 67 = 143.
    auto& ed = editor();
    // The loop dereferences 14 selectors, so a wrong count has to stop the test here.
    ASSERT_EQ (ed.modeDisplay.modeSelectors.size(), 14);
    const int firstIndex = ed.getIndexOfChildComponent (ed.modeDisplay.modeSelectors[0]);
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (i);
        auto* s = ed.modeDisplay.modeSelectors[i];
        EXPECT_EQ (s->getName(), "*modeSelectors[" + juce::String (i) + "]");
        // Sprites 4 wide, grown by 3 on each side, are 10 wide and stand 10 apart, so their bounds
        // meet without gap or overlap: 140 to 150, 150 to 160, and so on up to 280.
        EXPECT_EQ (s->getBounds(), juce::Rectangle<int> (140 + 10 * i, 193, 10, 10));
        EXPECT_EQ (s->spriteBorder, juce::BorderSize<int> (3));
        EXPECT_TRUE (s->isVisible());
        EXPECT_EQ (s->getParentComponent(), &ed);
        // All in the first selector's place in the stacking order, below the labels.
        EXPECT_LT (ed.getIndexOfChildComponent (s), ed.getIndexOfChildComponent (&ed.inputMeterLabel));
        // Thirteen selectors slipped in beneath the first would push it up by 13, so a neighbour
        // may lie at most that far below it. If the first ends at index 40, 27 is still accepted
        // and 26 is not.
        EXPECT_GE (ed.getIndexOfChildComponent (s), firstIndex - 13);
    }
}

TEST_F (SpaceEditorLayout, ColourSliderTravelsTwoHundredSixtyFivePixels)
{
    const auto t = KeloSpaceAudioProcessorEditor::colorSliderTrack (55);
    EXPECT_EQ (t.start, juce::Rectangle<int> (11, 0, 37, 55));
    // The thumb's left edge goes from 11 to 276, a travel of 265. At the end its right edge is at
    // 276 + 37 = 313, inside the 324 wide frame.
    EXPECT_EQ (t.end, juce::Point<int> (276, 0));

    auto& slider = editor().spacePanel.spaceColorSlider;
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (48, 529, 324, 55));
    EXPECT_EQ (slider.thumbAtStart, juce::Rectangle<int> (11, 0, 37, 55));
    EXPECT_EQ (slider.thumbAtEnd, juce::Point<int> (276, 0));
    // A drag over this many pixels covers the slider's full range; as it equals the travel, the
    // thumb keeps pace with the mouse.
    EXPECT_EQ (slider.getMouseDragSensitivity(), 265);
    // Both ends lie inside the frame: nothing to grow.
    EXPECT_EQ (slider.spriteBorder, juce::BorderSize<int>());
}

TEST_F (SpaceEditorLayout, ValueLabelsDrawInTheirTextAreas)
{
    auto& ed = editor();
    struct Case
    {
        DraggableParamValue* label;
        juce::Rectangle<int> textArea, field;
        juce::Justification justification;
    };
    // In each row the editing field starts where the drawn text does and is 2 pixels wider. Only
    // delayTimeValue is centred and inset: its text takes x 30 to 70 of a 70 wide label.
    const Case cases[] = {
        {&ed.spacePanel.reverbDuckValue, {0, 0, 40, 16}, {0, 0, 42, 16}, juce::Justification::centredRight},
        {&ed.spacePanel.delayDuckValue, {0, 0, 40, 16}, {0, 0, 42, 16}, juce::Justification::centredRight},
        {&ed.spacePanel.reverbTimeValue, {0, 0, 75, 24}, {0, 0, 77, 24}, juce::Justification::centredRight},
        {&ed.spacePanel.delayTimeValue, {30, 0, 40, 24}, {30, 0, 42, 24}, juce::Justification::centred},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label->getName());
        EXPECT_EQ (c.label->textArea, c.textArea);
        EXPECT_EQ (c.label->editor.getBounds(), c.field);
        EXPECT_EQ (c.label->justification, c.justification);
        // The first three states share one colour and differ in opacity, from bf through d9 to ff;
        // the fourth has a colour of its own at about half opacity.
        EXPECT_EQ (c.label->stateColours[0], juce::Colour (0xbfc3f8ff));
        EXPECT_EQ (c.label->stateColours[1], juce::Colour (0xd9c3f8ff));
        EXPECT_EQ (c.label->stateColours[2], juce::Colour (0xffc3f8ff));
        EXPECT_EQ (c.label->stateColours[3], juce::Colour (0x804a4d61));
        EXPECT_EQ (c.label->editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffc3f8ff));
    }
}

TEST_F (SpaceEditorLayout, DelayModeButtonRowsForPingPongAndMono)
{
    auto& b = editor().spacePanel.delayModeButton;
    struct Case
    {
        bool on, disabled, pressed, over;
        int row;
    };
    // The first eight rows follow one sum: 0 plain, 1 under the mouse, 2 pressed, 3 disabled, plus
    // 4 when the button is off. Off and under the mouse is 4 + 1 = 5. The last two leave the sum:
    // pressed with the mouse over it gives row 2 even when off, where the sum would say 6.
    const Case cases[] = {
        {true, false, false, false, 0},
        {true, false, false, true, 1},
        {true, false, true, false, 2},
        {true, true, false, false, 3},
        {false, false, false, false, 4},
        {false, false, false, true, 5},
        {false, false, true, false, 6},
        {false, true, false, false, 7},
        // Held with the mouse over it: the cell every sprite button starts with, in both states.
        {true, false, true, true, 2},
        {false, false, true, true, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.disabled ? " disabled" : "") + (c.pressed ? " pressed" : "") + (c.over ? " over" : ""));
        // The flags are passed in, so no mouse has to be imitated; the column is 0 throughout.
        EXPECT_EQ (b.cellFor (c.on, c.disabled, c.pressed, c.over), (SpriteButton::Cell{0, c.row}));
    }

    // Parameter value 1 turns the button on and 0, mono, turns it off. Pending work is delivered
    // before each look, as the button need not have caught up when setHost returns.
    setHost ("delay_mode", 1.0f);
    deliverPendingWork();
    EXPECT_TRUE (b.getToggleState());
    setHost ("delay_mode", 0.0f);
    deliverPendingWork();
    EXPECT_FALSE (b.getToggleState());
}

TEST_F (SpaceEditorLayout, ValuePopUpsTooltipsAndDialogs)
{
    auto& ed = editor();
    expectValuePopUps ({
        {&ed.spacePanel.spaceColorSlider, "value-editor-flip", {189, 571, 51, 32}},
        {&ed.spacePanel.reverbKnob, "value-editor", {106, 341, 51, 32}},
        {&ed.dryKnob, "value-editor-dry", {182, 433, 63, 33}},
        {&ed.spacePanel.delayKnob, "value-editor", {271, 341, 51, 32}},
    });
    // The flipped pop-up's field sits 3 pixels lower than on a plain one of the same size.
    EXPECT_EQ (ed.spacePanel.spaceColorSlider.getValueEditor()->editor.getBounds(),
               ed.spacePanel.reverbKnob.getValueEditor()->editor.getBounds().translated (0, 3));

    // Where each card stands.
    expectTooltips ({
        {"tooltip-bypass", {200, 47, 0, 0}},
        {"tooltip-toggle", {113, 47, 0, 0}},
        {"tooltip-save-new", {125, 47, 0, 0}},
        {"tooltip-preset", {82, 47, 0, 0}},
        {"tooltip-history", {29, 47, 0, 0}},
        {"tooltip-input", {4, 95, 0, 0}},
        {"tooltip-output", {153, 196, 0, 0}},
        {"tooltip-mode-select", {75, 196, 0, 0}},
        {"tooltip-delay", {148, 464, 0, 0}},
        {"tooltip-reverb", {66, 464, 0, 0}},
        {"tooltip-delay-rate", {71, 373, 0, 0}},
        {"tooltip-reverb-time", {179, 474, 0, 0}},
        {"tooltip-ducking", {75, 355, 0, 0}},
        {"tooltip-space-color", {55, 440, 0, 0}},
    });
    // Over everything the layout placed.
    expectPresetDialogs (ed.getIndexOfChildComponent (&ed.glareImage));
}
