#include "plugin/SettingsFile.h"
#include "products/ds/KeloDSAudioProcessorEditor.h"
#include "support/TestHelpers.h"
#include "ui/GraphicsResource.h"
#include "ui/ResizableEditor.h"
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
class DSEditor : public ::testing::Test
{
protected:
    using Wrapper = ResizableEditor<KeloDSAudioProcessorEditor>;

    void SetUp() override
    {
        ds = std::make_unique<KeloDSAudioProcessor>();
        ds->init();
        wrapper.reset (dynamic_cast<Wrapper*> (ds->createEditor()));
        ASSERT_NE (wrapper, nullptr);
    }

    void TearDown() override
    {
        wrapper.reset();
        ds.reset();
        pumpMessages (5);
    }

    KeloDSAudioProcessorEditor& editor() { return wrapper->getEditor(); }

    juce::Component& widget (const juce::String& path)
    {
        auto* c = editor().findComponent (path);
        if (c == nullptr)
            throw std::runtime_error (("no widget " + path).toStdString());
        return *c;
    }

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

    std::unique_ptr<KeloDSAudioProcessor> ds;
    std::unique_ptr<Wrapper> wrapper;
};

struct Row
{
    const char* name;
    int x, y, w, h;
    const char* parent; // "" for the editor
};

const Row designRows[] = {
    {"backgroundImage", 0, 0, 420, 417, ""},
    {"creditScreenBackground", 0, 0, 420, 417, "creditScreen"},
    {"pluginLogoButton", 1, 8, 107, 44, ""},
    {"undoButton", 110, 13, 24, 34, ""},
    {"redoButton", 133, 13, 24, 34, ""},
    {"presetName", 170, 13, 101, 34, ""},
    {"presetSaveButton", 275, 13, 34, 34, ""},
    {"tooltipToggleButton", 327, 13, 34, 34, ""},
    {"bypassButton", 374, 13, 34, 34, ""},
    {"deEssMeter", 294, 81, 35, 289, ""},
    {"deEssKnob", 67, 86, 160, 160, ""},
    {"creditPdfButton", 71, 332, 80, 45, "creditScreen"},
    {"creditUpdateButton", 181, 332, 79, 61, "creditScreen"},
    {"creditSupportButton", 289, 332, 60, 46, "creditScreen"},
    {"creditVersionLabel", 0, 176, 420, 32, "creditScreen"},
    {"uiScaleButtons[0]", 89, 22, 13, 16, "creditScreen"},
    {"uiScaleButtons[1]", 142, 22, 7, 16, "creditScreen"},
    {"uiScaleButtons[2]", 189, 22, 44, 16, "creditScreen"},
    {"uiScaleButtons[3]", 273, 22, 6, 16, "creditScreen"},
    {"uiScaleButtons[4]", 319, 22, 12, 16, "creditScreen"},
    {"creditCloseButton", 15, 21, 17, 17, "creditScreen"},
    {"deEssFreqValue", 80, 293, 133, 33, ""},
    {"glareImage", 79, 292, 130, 23, ""},
};
} // namespace

TEST_F (DSEditor, EveryRowHasItsNameParentPlaceAndStackingOrder)
{
    auto& ed = editor();
    EXPECT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 420, 417));

    std::map<juce::Component*, int> lastIndex;
    for (const auto& row : designRows)
    {
        SCOPED_TRACE (row.name);
        auto& c = widget (row.name);
        auto& parent = juce::String (row.parent).isEmpty() ? (juce::Component&) ed : widget (row.parent);
        EXPECT_EQ (c.getParentComponent(), &parent);
        EXPECT_TRUE (c.isVisible());
        const juce::Rectangle<int> laidOut (row.x, row.y, row.w, row.h);
        if (juce::String (row.name).startsWith ("uiScaleButtons"))
        {
            // The editor base names them after their scale and enlarges them around their place.
            EXPECT_TRUE (c.getBounds().contains (laidOut)) << c.getBounds().toString();
        }
        else
        {
            EXPECT_EQ (c.getName(), row.name);
            EXPECT_EQ (c.getBounds(), laidOut);
        }
        const int index = parent.getIndexOfChildComponent (&c);
        if (lastIndex.count (&parent) != 0)
        {
            EXPECT_GT (index, lastIndex[&parent]);
        }
        lastIndex[&parent] = index;
    }
}

TEST_F (DSEditor, PopUpTooltipsAndDialogs)
{
    auto& ed = editor();
    auto* ve = ed.deEssKnob.getValueEditor();
    ASSERT_NE (ve, nullptr);
    EXPECT_EQ (ve->getBackgroundImage(), "value-editor");
    EXPECT_EQ (ve->getBounds(), juce::Rectangle<int> (122, 65, 51, 32));
    EXPECT_EQ (ve->getParentComponent(), &ed);
    EXPECT_FALSE (ve->isVisible());
    EXPECT_EQ (ve->getControlParameter(), ds->deEsserAmountParameter);

    struct Tip
    {
        const char* image;
        juce::Rectangle<int> bounds;
    };
    const Tip tips[] = {
        {"tooltip-bypass", {200, 47, 222, 81}},
        {"tooltip-toggle", {113, 47, 280, 100}},
        {"tooltip-save-new", {125, 47, 257, 81}},
        {"tooltip-preset", {82, 47, 284, 106}},
        {"tooltip-history", {29, 47, 224, 81}},
        {"tooltip-de-ess", {97, 235, 275, 81}},
        {"tooltip-ds", {1, 27, 296, 121}},
        {"tooltip-ds-focus", {101, 210, 270, 83}},
    };
    const auto& tooltips = ed.getTooltips();
    ASSERT_EQ (tooltips.size(), (int) std::size (tips));
    for (int i = 0; i < tooltips.size(); ++i)
    {
        SCOPED_TRACE (tips[i].image);
        auto* t = tooltips[i];
        EXPECT_EQ (t->getImageName(), tips[i].image);
        EXPECT_EQ (t->getBounds(), tips[i].bounds);
        EXPECT_FALSE (t->isVisible());
        EXPECT_GT (ed.getIndexOfChildComponent (t), ed.getIndexOfChildComponent (ve));
    }

    struct Dialog
    {
        juce::Component* dialog;
        const char* name;
        juce::Rectangle<int> content;
    };
    const Dialog dialogs[] = {
        {ed.presetBrowser.get(), "*presetBrowser", {66, 54, 289, 273}},
        {ed.deletePresetDialog.get(), "*deletePresetDialog", {66, 54, 289, 147}},
        {ed.savePresetDialog.get(), "*savePresetDialog", {1, 54, 418, 200}},
    };
    int previous = ed.getIndexOfChildComponent (tooltips.getLast());
    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.name);
        auto* modal = dynamic_cast<PopUpModal*> (d.dialog);
        ASSERT_NE (modal, nullptr);
        EXPECT_EQ (modal->getName(), d.name);
        EXPECT_EQ (modal->getBounds(), juce::Rectangle<int> (0, 0, 420, 417));
        EXPECT_EQ (modal->content.getBounds(), d.content);
        EXPECT_FALSE (modal->isVisible());
        const int index = ed.getIndexOfChildComponent (modal);
        EXPECT_GT (index, previous);
        previous = index;
    }
}

TEST_F (DSEditor, FrequencyDisplayShowsValueAndUnitInItsTextArea)
{
    auto& d = editor().deEssFreqValue;
    EXPECT_EQ (d.textArea, juce::Rectangle<int> (0, 1, 124, 32));
    EXPECT_EQ (d.editor.getBounds(), juce::Rectangle<int> (0, 1, 126, 32));
    EXPECT_EQ (d.justification, juce::Justification::centredRight);
    EXPECT_TRUE (d.showLabel);
    EXPECT_TRUE (d.spaceBeforeLabel);
    EXPECT_FLOAT_EQ (d.valueFont.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (d.labelFont.getHeight(), 9.0f);
    // The unit in the interface's SemiBold.
    EXPECT_EQ (d.labelFont.getTypefacePtr(), GraphicsResource::getInstance()->getFont (1).getTypefacePtr());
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
    for (const auto& c : {Case{5.2f, "5.2"}, Case{10.0f, "10"}, Case{1.0f, "1.0"}})
    {
        ds->deEsserFreqParameter->setValueNotifyingHost (ds->deEsserFreqParameter->convertTo0to1 (c.kHz));
        pumpMessages (20);
        EXPECT_EQ (d.valueText(), c.text) << c.kHz;
        EXPECT_EQ (d.editor.getText(), juce::String (c.text) + " kHz") << c.kHz;
    }
}

TEST_F (DSEditor, TypedFrequencyIsClampedAndNonFiniteTextIsRefused)
{
    auto& field = editor().deEssFreqValue.editor;
    auto type = [&] (const juce::String& text)
    {
        field.setText (text, false);
        field.commitText();
        pumpMessages (10);
    };

    type ("7");
    EXPECT_NEAR (frequency(), 7.0f, 1.0e-3f);
    EXPECT_EQ (field.getText(), "7.0 kHz");

    for (const char* bad : {"nan", "inf", "-inf", "1e999", "-1e999", "", "kHz", "abc"})
    {
        type ("7");
        type (bad);
        EXPECT_TRUE (std::isfinite (frequency())) << bad;
        EXPECT_NEAR (frequency(), 7.0f, 1.0e-3f) << bad;
    }

    const auto range = ds->deEsserFreqParameter->range;
    type ("7.5 kHz");
    EXPECT_NEAR (frequency(), 7.5f, 1.0e-3f);
    type ("99");
    EXPECT_FLOAT_EQ (frequency(), range.end);
    type ("-5");
    EXPECT_FLOAT_EQ (frequency(), range.start);
}

TEST_F (DSEditor, BypassGreysOutKnobAndDisplayButNotTheMeter)
{
    auto& ed = editor();
    auto* meterSource = ed.deEssMeter.getMeter();
    ASSERT_NE (meterSource, nullptr);
    EXPECT_EQ (meterSource, ds->deEsser.deEsserMeter);

    bypass (true);
    EXPECT_EQ (ed.deEssKnob.currentLook(), 1);
    EXPECT_EQ (ed.deEssKnob.frameColumn, 1);
    EXPECT_EQ (ed.deEssKnob.lookDisabled, -1);
    EXPECT_FALSE (ed.deEssKnob.isEnabled());
    EXPECT_FALSE (ed.deEssFreqValue.isEnabled());
    EXPECT_EQ (ed.deEssFreqValue.displayState(), 3);
    EXPECT_TRUE (ed.deEssMeter.isEnabled());
    EXPECT_EQ (ed.deEssMeter.getMeter(), meterSource);
    EXPECT_TRUE (ed.deEssMeter.isTimerRunning());

    bypass (false);
    EXPECT_EQ (ed.deEssKnob.currentLook(), 0);
    EXPECT_EQ (ed.deEssKnob.frameColumn, 0);
    EXPECT_TRUE (ed.deEssKnob.isEnabled());
    EXPECT_TRUE (ed.deEssFreqValue.isEnabled());
}

TEST_F (DSEditor, ClicksOnTheGlareReachTheFrequencyDisplay)
{
    auto& ed = editor();
    // (100, 300) lies under the glare (79..209, 292..315) and on the display.
    ASSERT_TRUE (ed.glareImage.getBounds().contains (100, 300));
    auto* hit = ed.getComponentAt (100, 300);
    ASSERT_NE (hit, nullptr);
    EXPECT_TRUE (hit == &ed.deEssFreqValue || ed.deEssFreqValue.isParentOf (hit)) << hit->getName();
}

TEST_F (DSEditor, OpensAndClosesRepeatedlyAtEveryUiScale)
{
    wrapper.reset();
    for (int percent : {50, 80, 100, 120, 150})
    {
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
        wrapper.reset (dynamic_cast<Wrapper*> (ds->createEditor()));
        ASSERT_NE (wrapper, nullptr);
        EXPECT_EQ (wrapper->getWidth(), 420 * percent / 100) << percent;
        EXPECT_NEAR (wrapper->getHeight(), 417 * percent / 100.0, 1.0) << percent;
        EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (0, 0, 420, 417));
        pumpMessages (20);
        wrapper.reset();
    }
    SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
}

// Pictures of the editor (headless) for a look by eye, at 100 % and 200 %, on and
// bypassed, under the test folder.
TEST_F (DSEditor, Pictures)
{
    auto folder = freshTempFolder ("kelo-ds-editor-pictures");
    auto& ed = editor();
    pumpMessages (50);
    auto save = [&] (const juce::String& name, float scale)
    {
        auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (420 * scale));
        juce::FileOutputStream out (folder.getChildFile (name + ".png"));
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    };
    save ("kelo-ds", 1.0f);
    save ("kelo-ds@2x", 2.0f);
    ds->globalEnableParameter->setValueNotifyingHost (0.0f);
    pumpMessages (300);
    save ("kelo-ds-bypassed", 1.0f);
}
