#include "ToneEditorFixture.h"

#include "fft/FFTDisplay.h"
#include "ui/ValueEditor.h"

#include <map>

// Kelo Tone's editor as its design describes it: every figure below is typed from the
// design's tables, not read from the layout data.
using namespace kelotest;

namespace
{
struct Row
{
    const char* name;
    int x, y, w, h;
    const char* parent; // "" for the editor
};

// Member (component name), position, size (the sprite frame unless given), parent.
const Row designRows[] = {
    {"backgroundImage", 0, 0, 420, 625, ""},
    {"creditScreenBackground", 0, 0, 420, 625, "creditScreen"},
    {"moduleGlow", 154, 65, 113, 113, ""},
    {"airGlow", 153, 229, 221, 125, ""},
    {"airGlowVintage", 153, 229, 221, 125, ""},
    {"pluginLogoButton", 1, 8, 107, 44, ""},
    {"undoButton", 110, 13, 24, 34, ""},
    {"redoButton", 133, 13, 24, 34, ""},
    {"presetName", 170, 13, 101, 34, ""},
    {"presetSaveButton", 275, 13, 34, 34, ""},
    {"tooltipToggleButton", 327, 13, 34, 34, ""},
    {"bypassButton", 374, 13, 34, 34, ""},
    {"inputKnob", 16, 168, 25, 25, ""},
    {"outputKnob", 379, 168, 25, 25, ""},
    {"inputGainEditor", 13, 193, 31, 10, ""},
    {"outputGainEditor", 376, 193, 31, 10, ""},
    {"inputMeter[0]", 52, 168, 13, 28, ""},
    {"inputMeter[1]", 58, 168, 13, 28, ""},
    {"outputMeter[0]", 349, 168, 13, 28, ""},
    {"outputMeter[1]", 355, 168, 13, 28, ""},
    {"prevModeButton", 40, 111, 10, 17, ""},
    {"nextModeButton", 371, 111, 10, 17, ""},
    {"*modeSelectors[0]", 208, 196, 4, 4, ""},
    {"inputMeterLabel", 58, 194, 8, 9, ""},
    {"outputMeterLabel", 349, 194, 18, 9, ""},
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
    {"creditPdfButton", 71, 519, 80, 45, "creditScreen"},
    {"creditUpdateButton", 181, 519, 79, 61, "creditScreen"},
    {"creditSupportButton", 289, 519, 60, 46, "creditScreen"},
    {"creditVersionLabel", 0, 241, 420, 32, "creditScreen"},
    {"uiScaleButtons[0]", 89, 22, 13, 16, "creditScreen"},
    {"uiScaleButtons[1]", 142, 22, 7, 16, "creditScreen"},
    {"uiScaleButtons[2]", 189, 22, 44, 16, "creditScreen"},
    {"uiScaleButtons[3]", 273, 22, 6, 16, "creditScreen"},
    {"uiScaleButtons[4]", 319, 22, 12, 16, "creditScreen"},
    {"creditCloseButton", 15, 21, 17, 17, "creditScreen"},
    {"screenModOff", 44, 227, 332, 129, ""},
    {"glareImage", 2, 61, 415, 238, ""},
};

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

TEST_F (ToneEditorLayout, EveryRowHasItsNameParentPlaceAndStackingOrder)
{
    auto& ed = editor();
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 420, 625));
    EXPECT_EQ (wrapper->getWidth(), 420);
    EXPECT_EQ (wrapper->getHeight(), 625);

    std::map<juce::Component*, int> lastIndex;
    for (const auto& row : designRows)
    {
        SCOPED_TRACE (row.name);
        auto& c = widget (row.name);
        auto& parent = juce::String (row.parent).isEmpty() ? (juce::Component&) ed : widget (row.parent);
        EXPECT_EQ (c.getParentComponent(), &parent);

        const juce::Rectangle<int> laidOut (row.x, row.y, row.w, row.h);
        if (juce::String (row.name).startsWith ("uiScaleButtons"))
        {
            // The editor base names them after their scale and enlarges them around their place.
            EXPECT_TRUE (c.getBounds().contains (laidOut)) << c.getBounds().toString();
        }
        else
        {
            EXPECT_EQ (c.getName(), row.name);
            const auto it = grownAfterLayout.find (row.name);
            EXPECT_EQ (c.getBounds(), it != grownAfterLayout.end() ? it->second : laidOut);
        }

        // Later rows lie over earlier ones.
        const int index = parent.getIndexOfChildComponent (&c);
        if (lastIndex.count (&parent) != 0)
            EXPECT_GT (index, lastIndex[&parent]);
        lastIndex[&parent] = index;
    }

    // The spectrum has no row: it takes the curve's place directly below it.
    EXPECT_EQ (ed.eqFFTDisplayView.getBounds(), ed.eqCurveView.getBounds());
    EXPECT_EQ (ed.getIndexOfChildComponent (&ed.eqFFTDisplayView) + 1, ed.getIndexOfChildComponent (&ed.eqCurveView));
    EXPECT_TRUE (ed.eqFFTDisplayView.isVisible());
}

TEST_F (ToneEditorLayout, CurveGeometryComesFromItsReferencePoints)
{
    auto& ed = editor();
    auto& view = ed.eqCurveView;
    EXPECT_EQ (ed.eqCurveViewReferencePoints, juce::Rectangle<int> (217, 280, 75, 19));

    // Band centres 99, 173, 248 in the view (143, 217, 292 in the editor), 30 pixels of
    // travel to either side; 0 dB 51 pixels below the top, 19 pixels per 6 dB.
    EXPECT_NEAR (view.getGainRange().start, -74.0f * 6.0f / 19.0f, 1e-4);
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
        const auto points = view.getHandlePositions();
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (juce::String (c.frequencyKnob) + " band " + juce::String ((int) i));
            EXPECT_NEAR (points[i].x, c.x[i], 1e-3);
            EXPECT_NEAR (points[i].y, c.y, 1e-3);
        }
    }

    // The analyser draws on the view's area.
    auto& analyser = *tone->tone.eqFFTDisplay;
    const juce::ScopedLock sl (analyser.getLock());
    EXPECT_EQ (analyser.getDisplayArea(), juce::Rectangle<float> (0.0f, 0.0f, 332.0f, 125.0f));
}

TEST_F (ToneEditorLayout, TracksGive241And99PixelsOfTravel)
{
    using Ed = KeloToneAudioProcessorEditor;
    const auto filter = Ed::filterSliderTrack (45);
    EXPECT_EQ (filter.start, juce::Rectangle<int> (37, 0, 27, 45));
    EXPECT_EQ (filter.end, juce::Point<int> (278, 0));
    const auto vertical = Ed::verticalSliderTrack (40);
    EXPECT_EQ (vertical.start, juce::Rectangle<int> (0, 97, 40, 40));
    EXPECT_EQ (vertical.end, juce::Point<int> (0, -2));

    auto& ed = editor();
    for (auto* s : {&ed.hpfSlider, &ed.lpfSlider})
    {
        SCOPED_TRACE (s->getName());
        EXPECT_EQ (s->thumbAtStart, juce::Rectangle<int> (37, 0, 27, 45));
        EXPECT_EQ (s->thumbAtEnd, juce::Point<int> (278, 0));
        EXPECT_EQ (s->getMouseDragSensitivity(), 241);
        EXPECT_TRUE (s->thumbOnlyHitTest);
    }
    EXPECT_FALSE (ed.hpfSlider.inverted);
    EXPECT_TRUE (ed.lpfSlider.inverted);
    for (auto* s : {&ed.eqSlider[0], &ed.eqSlider[1], &ed.eqSlider[2], &ed.airSlider})
    {
        SCOPED_TRACE (s->getName());
        // The slider grew 2 pixels upwards to hold the end: the same places on screen.
        const auto origin = s->getPosition() + juce::Point<int> (0, 2);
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
    const PopUp popUps[] = {
        {ed.eqSlider[0].getValueEditor(), 61, 340, 51, 32, 0},
        {ed.eqSlider[1].getValueEditor(), 142, 340, 51, 32, 0},
        {ed.eqSlider[2].getValueEditor(), 223, 340, 51, 32, 0},
        {ed.airSlider.getValueEditor(), 304, 340, 51, 32, 0},
        {ed.eqCurveView.points[0].valueEditor.get(), 120, 198, 51, 32, 0},
        {ed.eqCurveView.points[1].valueEditor.get(), 193, 198, 51, 32, 0},
        {ed.eqCurveView.points[2].valueEditor.get(), 268, 198, 51, 32, 0},
        {ed.hpfSlider.getValueEditor(), 27, 564, 63, 32, 3},
        {ed.lpfSlider.getValueEditor(), 330, 564, 63, 32, 3},
    };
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
        EXPECT_EQ (ed.eqCurveView.gainSliderValueEditors[i], ed.eqSlider[i].getValueEditor());
    // The point pop-ups edit the band frequencies.
    EXPECT_EQ (ed.eqCurveView.points[1].parameter, &host ("tone_mid_freq"));

    EXPECT_EQ (ed.getTooltips().size(), 15);

    struct Dialog
    {
        const char* name;
        juce::Rectangle<int> content;
    };
    for (const auto& d : {Dialog{"*presetBrowser", {66, 54, 289, 273}}, Dialog{"*deletePresetDialog", {66, 54, 289, 147}},
                          Dialog{"*savePresetDialog", {1, 54, 418, 200}}})
    {
        SCOPED_TRACE (d.name);
        auto& dialog = widget (d.name);
        EXPECT_EQ (dialog.getBounds(), ed.getLocalBounds());
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_GT (ed.getIndexOfChildComponent (&dialog), lastIndex);
        lastIndex = ed.getIndexOfChildComponent (&dialog);
    }
}
