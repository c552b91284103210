/*
 * Checks where the components of a live editor end up: their rectangles, parents and stacking
 * order, the mapping of the curve view, the slider tracks and the pop-ups. One table holds the
 * designed rectangles and a map holds those that differ once the layout has run; both go to a
 * shared checker together with the names of the two air glows. The other tests compare the
 * geometry the editor computes with pixel values worked out by hand.
 */
#include "ToneEditorFixture.h"

#include "fft/FFTDisplay.h"
#include "ui/ValueEditor.h"

#include <map>

// Kelo Tone's editor as its design describes it: every figure below is typed from the
// design's tables, not read from the layout data.
using namespace kelotest;

namespace
{
// Member (component name), position, size (the sprite frame unless given), parent.
const std::vector<DesignRow> designRows = joinRows ({
    {
        {"backgroundImage", 0, 0, 420, 625, ""},
        {"creditScreenBackground", 0, 0, 420, 625, "creditScreen"},
        {"moduleGlow", 154, 65, 113, 113, ""},
        {"airGlow", 153, 229, 221, 125, ""},
        {"airGlowVintage", 153, 229, 221, 125, ""},
    },
    headerRows(),
    gainAndModeRows(),
    {
        {"*modeIcons[0]", 124, 46, 174, 148, ""},
        {"*modeIcons[1]", 124, 46, 174, 148, ""},
        {"*modeIcons[2]", 124, 46, 174, 148, ""},
        {"*modeIcons[3]", 124, 46, 174, 148, ""},
        {"*modeIcons[4]", 124, 46, 174, 148, ""},
        {"*modeIcons[5]", 124, 46, 173, 148, ""},
        {"*modeIcons[6]", 124, 46, 173, 148, ""},
        {"*modeLabels[0]", 182, 175, 57, 15, ""},
        {"*modeLabels[1]", 182, 175, 57, 15, ""},
        {"*modeLabels[2]", 182, 175, 57, 15, ""},
        {"*modeLabels[3]", 182, 175, 57, 16, ""},
        {"*modeLabels[4]", 182, 175, 57, 15, ""},
        {"*modeLabels[5]", 151, 175, 118, 15, ""},
        {"*modeLabels[6]", 151, 175, 118, 15, ""},
        {"airModeButton", 389, 274, 22, 35, ""},
        {"eqCurveView", 44, 229, 332, 125, ""},
        {"eqFFTDisplayButton", 42, 326, 72, 35, ""},
        {"eqSlider[0]", 66, 366, 40, 143, ""},
        {"eqSlider[1]", 147, 366, 40, 143, ""},
        {"eqSlider[2]", 228, 366, 40, 143, ""},
        {"airSlider", 309, 366, 40, 143, ""},
        {"hpfSlider", 28, 528, 327, 45, ""},
        {"lpfSlider", 47, 528, 327, 45, ""},
    },
    creditScreenRows (519, 241),
    {
        {"screenModOff", 44, 227, 332, 129, ""},
        {"glareImage", 2, 61, 415, 238, ""},
    },
});

/** What the single-module base makes of a row's rectangle after the layout. */
const std::map<juce::String, juce::Rectangle<int>> grownAfterLayout = {
    {"prevModeButton", {20, 86, 40, 67}},      // border 25, 20, 25, 10
    {"nextModeButton", {361, 86, 40, 67}},     // border 25, 10, 25, 20
    {"*modeSelectors[0]", {175, 193, 10, 10}}, // row of seven from 178, grown by 3
    // Grown 2 pixels upwards: the thumb's travel ends 2 pixels above the frame.
    {"eqSlider[0]", {66, 364, 40, 145}},
    {"eqSlider[1]", {147, 364, 40, 145}},
    {"eqSlider[2]", {228, 364, 40, 145}},
    {"airSlider", {309, 364, 40, 145}},
};

using ToneEditorLayout = ToneEditorFixture;
} // namespace

// The table gives the designed place and grownAfterLayout the final one where they differ. For
// eqSlider[0] a top of 366 and height of 143 become 364 and 145, so the bottom stays at 509.
TEST_F (ToneEditorLayout, EveryRowHasItsNameParentPlaceAndStackingOrder)
{
    auto& ed = editor();
    // The wrapper has the editor's own size, so the window starts unscaled and the pixel figures
    // hold as they stand.
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 420, 625));
    EXPECT_EQ (wrapper->getWidth(), 420);
    EXPECT_EQ (wrapper->getHeight(), 625);

    // One air glow shows, the one of the current air mode.
    expectDesignRows (designRows, grownAfterLayout, {"airGlow", "airGlowVintage"});

    // The spectrum has no row: it takes the curve's place directly below it.
    EXPECT_EQ (ed.tonePanel.eqFFTDisplayView.getBounds(), ed.tonePanel.eqCurveView.getBounds());
    // JUCE numbers children from back to front, so the next lower index puts the spectrum directly
    // behind the curve; a component inserted between them breaks this.
    EXPECT_EQ (ed.getIndexOfChildComponent (&ed.tonePanel.eqFFTDisplayView) + 1, ed.getIndexOfChildComponent (&ed.tonePanel.eqCurveView));
    EXPECT_TRUE (ed.tonePanel.eqFFTDisplayView.isVisible());
}

TEST_F (ToneEditorLayout, CurveGeometryComesFromItsReferencePoints)
{
    auto& ed = editor();
    auto& view = ed.tonePanel.eqCurveView;
    // The rectangle packs four measures: 217 less the view's left edge 44 is the middle band's
    // 173, 280 less its top 229 is the 0 dB line at 51, the width 75 leads on to the high band at
    // 248, and the height 19 is the pixels of 6 dB.
    EXPECT_EQ (ed.tonePanel.eqCurveViewReferencePoints, juce::Rectangle<int> (217, 280, 75, 19));

    // Band centres 99, 173, 248 in the view (143, 217, 292 in the editor), 30 pixels of
    // travel to either side; 0 dB 51 pixels below the top, 19 pixels per 6 dB.
    EXPECT_NEAR (view.getGainRange().start, -74.0f * 6.0f / 19.0f, 1e-4);
    // The range follows from the view's height of 125: 51 pixels lie above 0 dB and 74 below, so
    // its ends are about +16.11 and -23.37 dB, beyond the 12 dB the gain knobs reach.
    EXPECT_NEAR (view.getGainRange().end, 51.0f * 6.0f / 19.0f, 1e-4);
    EXPECT_NEAR (view.getGainRange().start, -23.37f, 0.01f);
    EXPECT_NEAR (view.getGainRange().end, 16.11f, 0.01f);
    EXPECT_FLOAT_EQ (view.getFrequencyRange().start, 20.0f);
    EXPECT_FLOAT_EQ (view.getFrequencyRange().end, 20000.0f);

    struct Case
    {
        float frequencyKnob, gainKnob; // plain, -1 to 1
        float x[3];
        float y;
    };
    // A full gain knob is 12 dB or 38 pixels: +1 puts the handle at 51 - 38 = 13 and -1 at 89. A
    // full frequency knob moves it 30 pixels, so the low band goes from 99 to 69 or 129.
    const Case cases[] = {
        {0.0f, 0.0f, {99.0f, 173.0f, 248.0f}, 51.0f},
        {-1.0f, 1.0f, {69.0f, 143.0f, 218.0f}, 51.0f - 12.0f * 19.0f / 6.0f},
        {1.0f, -1.0f, {129.0f, 203.0f, 278.0f}, 51.0f + 12.0f * 19.0f / 6.0f},
    };
    const char* frequencies[] = {"tone_low_freq", "tone_mid_freq", "tone_high_freq"};
    const char* gains[] = {"tone_low", "tone_mid", "tone_high"};
    for (const auto& c : cases)
    {
        for (int i = 0; i < 3; ++i)
        {
            setNormalised (frequencies[i], host (frequencies[i]).convertTo0to1 (c.frequencyKnob));
            setNormalised (gains[i], host (gains[i]).convertTo0to1 (c.gainKnob));
        }
        // Read after all six parameters are set and without pumping messages, so the handle
        // positions must follow the parameters at once.
        const auto points = view.getHandlePositions();
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (juce::String (c.frequencyKnob) + " band " + juce::String ((int) i));
            EXPECT_NEAR (points[i].x, c.x[i], 1e-3);
            EXPECT_NEAR (points[i].y, c.y, 1e-3);
        }
    }

    // The analyser draws on the view's area.
    auto& analyser = *tone->getTone().nodes().eqFFTDisplay;
    const juce::ScopedLock sl (analyser.getLock());
    EXPECT_EQ (analyser.getDisplayArea(), juce::Rectangle<float> (0.0f, 0.0f, 332.0f, 125.0f));
}

// The travel is the distance between the thumb's top-left corner at both ends: 278 - 37 = 241
// across for the filters, 97 - (-2) = 99 up for the vertical sliders.
TEST_F (ToneEditorLayout, TracksGive241And99PixelsOfTravel)
{
    using Ed = KeloToneAudioProcessorEditor;
    const auto filter = Ed::filterSliderTrack (45);
    EXPECT_EQ (filter.start, juce::Rectangle<int> (37, 0, 27, 45));
    EXPECT_EQ (filter.end, juce::Point<int> (278, 0));
    const auto vertical = TonePanel::verticalSliderTrack (40);
    EXPECT_EQ (vertical.start, juce::Rectangle<int> (0, 97, 40, 40));
    EXPECT_EQ (vertical.end, juce::Point<int> (0, -2));

    auto& ed = editor();
    for (auto* s : {&ed.tonePanel.hpfSlider, &ed.tonePanel.lpfSlider})
    {
        SCOPED_TRACE (s->getName());
        EXPECT_EQ (s->thumbAtStart, juce::Rectangle<int> (37, 0, 27, 45));
        EXPECT_EQ (s->thumbAtEnd, juce::Point<int> (278, 0));
        // The drag sensitivity in pixels equals the travel, so a drag along the full track covers
        // the full range.
        EXPECT_EQ (s->getMouseDragSensitivity(), 241);
        // The two filter sliders' bounds overlap from 47 to 355, so each may claim only its thumb;
        // otherwise the upper one would take the lower one's clicks.
        EXPECT_TRUE (s->thumbOnlyHitTest);
    }
    EXPECT_FALSE (ed.tonePanel.hpfSlider.inverted);
    EXPECT_TRUE (ed.tonePanel.lpfSlider.inverted);
    for (auto* s : {&ed.tonePanel.eqSlider[0], &ed.tonePanel.eqSlider[1], &ed.tonePanel.eqSlider[2], &ed.tonePanel.airSlider})
    {
        SCOPED_TRACE (s->getName());
        // The slider grew 2 pixels upwards to hold the end: the same places on screen.
        const auto origin = s->getPosition() + juce::Point<int> (0, 2);
        // With the slider's top at 364 rather than 366, the thumb places inside it lie 2 pixels
        // further down: 99 at the start and 0 at the end, which are 463 and 364 in the editor.
        EXPECT_EQ (s->thumbAtStart + s->getPosition(), juce::Rectangle<int> (0, 97, 40, 40) + origin);
        EXPECT_EQ (s->thumbAtEnd + s->getPosition(), juce::Point<int> (0, -2) + origin);
        EXPECT_EQ (s->getMouseDragSensitivity(), 99);
    }
}

TEST_F (ToneEditorLayout, PopUpsTooltipsAndDialogsSitWhereTheDesignPutsThem)
{
    auto& ed = editor();
    struct PopUp
    {
        ValueEditor* editor;
        int x, y, w, h;
        int textDrop; // the text field's offset inside the pop-up
    };
    // The rows stand in stacking order, since the loop below requires each pop-up to lie above the
    // row before it; a reordered table fails.
    const PopUp popUps[] = {
        {ed.tonePanel.eqSlider[0].getValueEditor(), 61, 340, 51, 32, 0},
        {ed.tonePanel.eqSlider[1].getValueEditor(), 142, 340, 51, 32, 0},
        {ed.tonePanel.eqSlider[2].getValueEditor(), 223, 340, 51, 32, 0},
        {ed.tonePanel.airSlider.getValueEditor(), 304, 340, 51, 32, 0},
        {ed.tonePanel.eqCurveView.points[0].valueEditor.get(), 120, 198, 51, 32, 0},
        {ed.tonePanel.eqCurveView.points[1].valueEditor.get(), 193, 198, 51, 32, 0},
        {ed.tonePanel.eqCurveView.points[2].valueEditor.get(), 268, 198, 51, 32, 0},
        {ed.tonePanel.hpfSlider.getValueEditor(), 27, 564, 63, 32, 3},
        {ed.tonePanel.lpfSlider.getValueEditor(), 330, 564, 63, 32, 3},
    };
    // Starts at the glare, so the first pop-up, and with it the rest, must lie above that image.
    int lastIndex = ed.getIndexOfChildComponent (&ed.glareImage);
    for (const auto& p : popUps)
    {
        ASSERT_NE (p.editor, nullptr);
        SCOPED_TRACE (juce::String (p.x) + "," + juce::String (p.y));
        EXPECT_EQ (p.editor->getBounds(), juce::Rectangle<int> (p.x, p.y, p.w, p.h));
        EXPECT_EQ (p.editor->getParentComponent(), &ed);
        EXPECT_FALSE (p.editor->isVisible());
        EXPECT_GT (ed.getIndexOfChildComponent (p.editor), lastIndex);
        lastIndex = ed.getIndexOfChildComponent (p.editor);
    }
    // Each point's gain pop-up is its band slider's.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (ed.tonePanel.eqCurveView.gainSliderValueEditors[i], ed.tonePanel.eqSlider[i].getValueEditor());
    // The point pop-ups edit the band frequencies.
    EXPECT_EQ (ed.tonePanel.eqCurveView.points[1].parameter, &host ("tone_mid_freq"));

    EXPECT_EQ (ed.getTooltips().size(), 15);

    expectPresetDialogs (lastIndex);
}
