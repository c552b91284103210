/*
 * Opens the editor on a real processor and compares its layout, pop-ups, colours and behaviour
 * with typed figures. The fixture supplies both objects, and the tests then act from either side:
 * they set a parameter and read the display, or type text into the field and read the parameter.
 * Changes reach the other side through the message thread, so a test pumps messages or delivers
 * pending work before it looks at the result.
 */
#include "products/ds/KeloDSAudioProcessorEditor.h"
#include "support/PendingWork.h"
#include "support/ProductEditorTestSupport.h"
#include "support/TestHelpers.h"
#include "ui/GraphicsResource.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

// Kelo DS's editor as its design describes it: every figure below is typed from the
// design's tables, not read from the layout data.
using namespace kelotest;

namespace
{
class DSEditor
    : public ProductEditorFixture<ProcessorFixture<KeloDSAudioProcessor>, KeloDSAudioProcessorEditor>
{
protected:
    // Bypass is the reverse of globalEnable, so bypassed sends 0. The messages pumped afterwards
    // give the editor time to take on the new state before the caller checks it.
    void bypass (bool bypassed)
    {
        ds->globalEnableParameter->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
        pumpMessages (20);
    }

    float frequency() const
    {
        auto* p = ds->deEsserFreqParameter;
        return p->get();
    }

    // A second name for the fixture's own pointer, not a second owner.
    std::unique_ptr<KeloDSAudioProcessor>& ds = processor;
};

// Each row holds a name, x, y, width, height and the parent's name. The order counts too, because
// the stacking order is checked against it: glareImage comes after deEssFreqValue since it lies
// over the display.
const std::vector<DesignRow> designRows = joinRows ({
    {
        {"backgroundImage", 0, 0, 420, 417, ""},
        {"creditScreenBackground", 0, 0, 420, 417, "creditScreen"},
    },
    headerRows(),
    {
        {"deEssMeter", 294, 81, 35, 289, ""},
        {"deEssKnob", 67, 86, 160, 160, ""},
    },
    creditScreenRows (332, 176),
    {
        {"deEssFreqValue", 80, 293, 133, 33, ""},
        {"glareImage", 79, 292, 130, 23, ""},
    },
});
} // namespace

TEST_F (DSEditor, EveryRowHasItsNameParentPlaceAndStackingOrder)
{
    auto& ed = editor();
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 420, 417));

    expectDesignRows (designRows);
}

TEST_F (DSEditor, PopUpTooltipsAndDialogs)
{
    auto& ed = editor();
    expectValuePopUps ({{&ed.deEsserPanel.deEssKnob, "value-editor", {122, 65, 51, 32}}});
    EXPECT_EQ (ed.deEsserPanel.deEssKnob.getControlParameter(), ds->deEsserAmountParameter);
    auto* ve = ed.deEsserPanel.deEssKnob.getValueEditor();

    expectTooltips ({
        {"tooltip-bypass", {200, 47, 222, 81}},
        {"tooltip-toggle", {113, 47, 280, 100}},
        {"tooltip-save-new", {125, 47, 257, 81}},
        {"tooltip-preset", {82, 47, 284, 106}},
        {"tooltip-history", {29, 47, 224, 81}},
        {"tooltip-de-ess", {97, 235, 275, 81}},
        {"tooltip-ds", {1, 27, 296, 121}},
        {"tooltip-ds-focus", {101, 210, 270, 83}},
    });
    // The tooltips lie over the value pop-up, the dialogs over them.
    const auto& tooltips = ed.getTooltips();
    // In JUCE a larger child index means nearer the front, so each tooltip must have a larger
    // index than the value pop-up. The last tooltip's index is then the one the dialogs are
    // measured against.
    for (auto* t : tooltips)
        EXPECT_GT (ed.getIndexOfChildComponent (t), ed.getIndexOfChildComponent (ve)) << t->getImageName();
    expectPresetDialogs (ed.getIndexOfChildComponent (tooltips.getLast()));
}

TEST_F (DSEditor, FrequencyDisplayShowsValueAndUnitInItsTextArea)
{
    auto& d = editor().deEsserPanel.deEssFreqValue;
    EXPECT_EQ (d.textArea, juce::Rectangle<int> (0, 1, 124, 32));
    EXPECT_EQ (d.editor.getBounds(), juce::Rectangle<int> (0, 1, 126, 32));
    EXPECT_EQ (d.justification, juce::Justification::centredRight);
    EXPECT_TRUE (d.showLabel);
    EXPECT_TRUE (d.spaceBeforeLabel);
    EXPECT_FLOAT_EQ (d.valueFont.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (d.labelFont.getHeight(), 9.0f);
    // The unit in the interface's SemiBold.
    EXPECT_EQ (d.labelFont.getTypefacePtr(), GraphicsResource::getInstance()->getFont (1).getTypefacePtr());
    // The colours are ARGB. The first three share one hue and differ in alpha (bf, d9, ff), while
    // index 3 is the state that the bypass test expects of the disabled display.
    const juce::uint32 colours[] = {0xbfc3f8ff, 0xd9c3f8ff, 0xffc3f8ff, 0x804a4d61};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (d.stateColours[i], juce::Colour (colours[i])) << i;
    EXPECT_EQ (d.editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffc3f8ff));

    // Value texts of the parameter itself, then a blank and the unit.
    struct Case
    {
        float kHz;
        const char* text;
    };
    // The text drops its decimal at 10 but keeps it at 1.0, so both ends of the range are tried
    // beside 5.2.
    for (const auto& c : {Case{5.2f, "5.2"}, Case{10.0f, "10"}, Case{1.0f, "1.0"}})
    {
        ds->deEsserFreqParameter->setValueNotifyingHost (ds->deEsserFreqParameter->convertTo0to1 (c.kHz));
        deliverPendingWork();
        EXPECT_EQ (d.valueText(), c.text) << c.kHz;
        EXPECT_EQ (d.editor.getText(), juce::String (c.text) + " kHz") << c.kHz;
    }
}

TEST_F (DSEditor, TypedFrequencyIsConvertedAndClampedAndJunkIsRefused)
{
    auto& field = editor().deEsserPanel.deEssFreqValue.editor;
    // Stands in for a user's entry: setText with false sends no change message, so it is
    // commitText that hands the text over. The pending work is delivered before the caller reads
    // the parameter or the rewritten text.
    auto type = [&] (const juce::String& text)
    {
        field.setText (text, false);
        field.commitText();
        deliverPendingWork();
    };

    type ("7");
    EXPECT_NEAR (frequency(), 7.0f, 1.0e-3f);
    EXPECT_EQ (field.getText(), "7.0 kHz");

    // Words that parse as non-finite numbers, empty text, a bare or foreign unit, and exponents
    // too large for a double or, with 4294967295 = 2^32 - 1, for a 32-bit int.
    for (const char* bad : {"nan", "inf", "-inf", "", "kHz", "abc", "5 V", "5 ms", "5 dB", "50e4294967295", "1e999", "-1e999"})
    {
        // Going back to 7 each time keeps the cases apart: a bad text that gets through shows as a
        // changed value and cannot affect the next one.
        type ("7");
        type (bad);
        EXPECT_TRUE (std::isfinite (frequency())) << bad;
        EXPECT_NEAR (frequency(), 7.0f, 1.0e-3f) << bad;
    }

    // Finite numbers outside the range are clamped to its nearer end, unlike the refused texts
    // above. 1e300 is too large for a float but still finite as a double, so it must clamp as 99
    // does.
    const auto range = ds->deEsserFreqParameter->range;
    type ("7.5 kHz");
    EXPECT_NEAR (frequency(), 7.5f, 1.0e-3f);
    type ("99");
    EXPECT_FLOAT_EQ (frequency(), range.end);
    type ("-5");
    EXPECT_FLOAT_EQ (frequency(), range.start);
    type ("1e300");
    EXPECT_FLOAT_EQ (frequency(), range.end);
    type ("-1e300");
    EXPECT_FLOAT_EQ (frequency(), range.start);

    // Hertz typed into the kHz field.
    type ("5000 Hz");
    EXPECT_NEAR (frequency(), 5.0f, 1.0e-3f);
    EXPECT_EQ (field.getText(), "5.0 kHz");
}

TEST_F (DSEditor, BypassGreysOutKnobAndDisplayButNotTheMeter)
{
    auto& ed = editor();
    // Kept so that the checks under bypass can show that the meter still reads from the same node.
    auto* meterSource = ed.deEssMeter.getMeter();
    ASSERT_NE (meterSource, nullptr);
    EXPECT_EQ (meterSource, ds->getDeEsser().nodes().deEsserMeter);

    bypass (true);
    EXPECT_EQ (ed.deEsserPanel.deEssKnob.currentLook(), 1);
    EXPECT_EQ (ed.deEsserPanel.deEssKnob.frameColumn, 1);
    EXPECT_EQ (ed.deEsserPanel.deEssKnob.lookDisabled, -1);
    EXPECT_FALSE (ed.deEsserPanel.deEssKnob.isEnabled());
    EXPECT_FALSE (ed.deEsserPanel.deEssFreqValue.isEnabled());
    EXPECT_EQ (ed.deEsserPanel.deEssFreqValue.displayState(), 3);
    EXPECT_TRUE (ed.deEssMeter.isEnabled());
    EXPECT_EQ (ed.deEssMeter.getMeter(), meterSource);
    // A running timer means that the meter goes on refreshing while the knob and the display are
    // disabled.
    EXPECT_TRUE (ed.deEssMeter.isTimerRunning());

    bypass (false);
    EXPECT_EQ (ed.deEsserPanel.deEssKnob.currentLook(), 0);
    EXPECT_EQ (ed.deEsserPanel.deEssKnob.frameColumn, 0);
    EXPECT_TRUE (ed.deEsserPanel.deEssKnob.isEnabled());
    EXPECT_TRUE (ed.deEsserPanel.deEssFreqValue.isEnabled());
}

TEST_F (DSEditor, ClicksOnTheGlareReachTheFrequencyDisplay)
{
    auto& ed = editor();
    // (100, 300) lies under the glare (79..209, 292..315) and on the display.
    ASSERT_TRUE (ed.glareImage.getBounds().contains (100, 300));
    // Yields the frontmost component that accepts a click at this point. The glare is stacked
    // above the display, so it must let the mouse through for the display to be found.
    auto* hit = ed.getComponentAt (100, 300);
    ASSERT_NE (hit, nullptr);
    // The hit may also be a child of the display, such as its text editor.
    EXPECT_TRUE (hit == &ed.deEsserPanel.deEssFreqValue || ed.deEsserPanel.deEssFreqValue.isParentOf (hit)) << hit->getName();
}

TEST_F (DSEditor, OpensAndClosesRepeatedlyAtEveryUiScale)
{
    expectEveryUiScale (420, 417);
}

// Pictures of the editor (headless) for a look by eye, at 100 % and 200 %, on and
// bypassed, under the test folder.
TEST_F (DSEditor, Pictures)
{
    savePictures ("kelo-ds");
}

TEST_F (DSEditor, EveryValueFieldTakesBackTheTextItShows)
{
    // Shown text can carry a unit, as in "7.0 kHz", so a field has to parse its own format and not
    // just a bare number.
    kelotest::expectEveryFieldTakesItsOwnText (editor());
}
