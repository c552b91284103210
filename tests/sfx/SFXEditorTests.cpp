/*
 * Opens the Kelo SFX editor on a live processor and compares its layout, pop-ups, tooltips and
 * knob pictures with typed figures. The shared fixture supplies both objects and most of the
 * comparisons, while this code supplies the product's numbers. Where a test follows the processor,
 * it sets a host parameter, calls deliverPendingWork() so the editor can catch up, and only then
 * reads the component.
 */
#include "products/sfx/KeloSFXAudioProcessorEditor.h"
#include "support/PendingWork.h"
#include "support/ProductEditorTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

#include <gtest/gtest.h>

#include <map>

// Kelo SFX's editor as its design describes it: every figure below is typed from the
// design's tables, not read from the layout data.
using namespace kelotest;

namespace
{
class SFXEditor
    : public ProductEditorFixture<ProcessorFixture<KeloSFXAudioProcessor>, KeloSFXAudioProcessorEditor>
{
protected:
    // A reference to the fixture's own pointer, not a second owner, so it follows whatever the
    // fixture stores there.
    std::unique_ptr<KeloSFXAudioProcessor>& sfx = processor;
};

std::vector<DesignRow> designRows()
{
    // Mode icons and labels are built by index because they share their positions: the icons lie
    // on top of one another, and so do the labels within each of their two groups.
    std::vector<DesignRow> modeDisplay;
    // Icons 1 to 8 are 155 pixels wide, 9 to 11 154.
    for (int i = 0; i < 11; ++i)
        modeDisplay.push_back ({"*modeIcons[" + juce::String (i) + "]", 133, 45, i < 8 ? 155 : 154, 154, ""});
    // The labels differ by a pixel in height, with no rule by index, so the heights are listed one
    // by one.
    const int labelHeights[] = {15, 16, 15, 16, 15, 15, 16, 16, 15, 15, 15};
    for (int i = 0; i < 11; ++i)
        modeDisplay.push_back ({"*modeLabels[" + juce::String (i) + "]", i < 8 ? 159 : 151, 174, i < 8 ? 102 : 118, labelHeights[i], ""});

    // The order matters as much as the rectangles, since the rows run from back to front: the
    // background comes first, the glare last, and sfxKnob after enhanceKnob because it lies above
    // it.
    return joinRows ({
        {
            {"backgroundImage", 0, 0, 420, 521, ""},
            {"creditScreenBackground", 0, 0, 420, 521, "creditScreen"},
            {"moduleGlow", 154, 65, 113, 113, ""},
        },
        headerRows(),
        gainAndModeRows(),
        modeDisplay,
        {
            {"enhanceKnob", 205, 233, 200, 200, ""},
            {"sfxKnob", 15, 233, 200, 200, ""},
        },
        creditScreenRows (415, 241, {16, 23}),
        {
            {"glareImage", 2, 61, 415, 79, ""},
        },
    });
}

/** What the steps after the layout make of a row's rectangle. */
const std::map<juce::String, juce::Rectangle<int>> grownAfterLayout = {
    {"prevModeButton", {20, 86, 40, 67}},      // border 25, 20, 25, 10
    {"nextModeButton", {361, 86, 40, 67}},     // border 25, 10, 25, 20
    {"*modeSelectors[0]", {155, 193, 10, 10}}, // eleven selectors: the row starts at 158, grown by 3
};
} // namespace

TEST_F (SFXEditor, EveryRowHasItsNameParentPlaceAndStackingOrder)
{
    auto& ed = editor();
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 420, 521));

    expectDesignRows (designRows(), grownAfterLayout);
    // Where the knobs overlap, the SFX knob is on top.
    EXPECT_GT (ed.getIndexOfChildComponent (&ed.sfxPanel.sfxKnob), ed.getIndexOfChildComponent (&ed.sfxPanel.enhanceKnob));
    // The knobs span x from 15 to 215 and from 205 to 405, so x = 210 lies in both, and y = 333 is
    // half-way down. The topmost component must win.
    EXPECT_EQ (ed.getComponentAt (210, 333), &ed.sfxPanel.sfxKnob);
}

TEST_F (SFXEditor, PopUpsTooltipsAndDialogs)
{
    auto& ed = editor();
    expectValuePopUps ({
        {&ed.sfxPanel.enhanceKnob, "value-editor", {279, 212, 51, 32}},
        {&ed.sfxPanel.sfxKnob, "value-editor", {92, 212, 51, 32}},
    });
    EXPECT_EQ (ed.sfxPanel.sfxKnob.getControlParameter(), sfx->sfxControlParameter);
    EXPECT_EQ (ed.sfxPanel.enhanceKnob.getControlParameter(), sfx->enhanceParameter);

    expectTooltips ({
        {"tooltip-bypass", {200, 47, 222, 81}},
        {"tooltip-toggle", {113, 47, 280, 100}},
        {"tooltip-save-new", {125, 47, 257, 81}},
        {"tooltip-preset", {82, 47, 284, 106}},
        {"tooltip-history", {29, 47, 224, 81}},
        {"tooltip-input", {4, 95, 357, 82}},
        {"tooltip-output", {153, 196, 269, 83}},
        {"tooltip-mode-select", {75, 196, 275, 116}},
        {"tooltip-enhancer", {146, 420, 234, 81}},
        {"tooltip-sfx", {68, 419, 234, 81}},
    });
    expectPresetDialogs (ed.getIndexOfChildComponent (ed.getTooltips().getLast()));
}

TEST_F (SFXEditor, BypassShowsTheSecondColumnOnBothKnobs)
{
    auto& ed = editor();
    for (bool bypassed : {true, false, true, false})
    {
        // The parameter means enabled, so bypass is its 0.
        sfx->globalEnableParameter->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
        deliverPendingWork();
        for (auto* knob : {&ed.sfxPanel.sfxKnob, &ed.sfxPanel.enhanceKnob})
        {
            SCOPED_TRACE (knob->getName() + (bypassed ? " bypassed" : " on"));
            EXPECT_EQ (knob->lookNormal, bypassed ? 1 : 0);
            EXPECT_EQ (knob->lookOver, bypassed ? 1 : 0);
            EXPECT_EQ (knob->lookDragging, bypassed ? 1 : 0);
            // The disabled look stays unset even though bypass disables the knob; the second
            // column comes from the normal, over and dragging looks.
            EXPECT_EQ (knob->lookDisabled, -1);
            EXPECT_EQ (knob->frameColumn, bypassed ? 1 : 0);
            EXPECT_EQ (knob->isEnabled(), !bypassed);
        }
    }
}

TEST_F (SFXEditor, KnobsFollowTheHostAcrossTheirFrames)
{
    auto& ed = editor();
    // The frames run from 0 to 127. Half-way is 63.5, so the tolerance of one frame accepts
    // rounding either way.
    const std::pair<float, int> cases[] = {{0.0f, 0}, {1.0f, 127}, {0.5f, 64}};
    for (const auto& [value, frame] : cases)
    {
        sfx->sfxControlParameter->setValueNotifyingHost (value);
        sfx->enhanceParameter->setValueNotifyingHost (value);
        deliverPendingWork();
        EXPECT_NEAR (ed.sfxPanel.sfxKnob.frameRow, frame, 1) << value;
        EXPECT_NEAR (ed.sfxPanel.enhanceKnob.frameRow, frame, 1) << value;
    }
}

TEST_F (SFXEditor, OpensAndClosesRepeatedlyAtEveryUiScale)
{
    expectEveryUiScale (420, 521);
}

// Pictures of the editor (headless) for a look by eye, at 100 % and 200 %, on and
// bypassed, under the test folder.
TEST_F (SFXEditor, Pictures)
{
    savePictures ("kelo-sfx");
}

TEST_F (SFXEditor, EveryValueFieldTakesBackTheTextItShows)
{
    kelotest::expectEveryFieldTakesItsOwnText (editor());
}
