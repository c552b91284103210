#include "plugin/SettingsFile.h"
#include "products/sfx/KeloSFXAudioProcessorEditor.h"
#include "support/TestHelpers.h"
#include "ui/ResizableEditor.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

#include <gtest/gtest.h>

#include <map>

// Kelo SFX's editor as its design describes it: every figure below is typed from the
// design's tables, not read from the layout data.
using namespace kelotest;

namespace
{
class SFXEditor : public ::testing::Test
{
protected:
    using Wrapper = ResizableEditor<KeloSFXAudioProcessorEditor>;

    void SetUp() override
    {
        sfx = std::make_unique<KeloSFXAudioProcessor>();
        sfx->init();
        wrapper.reset (dynamic_cast<Wrapper*> (sfx->createEditor()));
        ASSERT_NE (wrapper, nullptr);
    }

    void TearDown() override
    {
        wrapper.reset();
        sfx.reset();
        pumpMessages (5);
    }

    KeloSFXAudioProcessorEditor& editor() { return wrapper->getEditor(); }

    juce::Component& widget (const juce::String& path)
    {
        auto* c = editor().findComponent (path);
        if (c == nullptr)
            throw std::runtime_error (("no widget " + path).toStdString());
        return *c;
    }

    std::unique_ptr<KeloSFXAudioProcessor> sfx;
    std::unique_ptr<Wrapper> wrapper;
};

struct Row
{
    juce::String name;
    int x, y, w, h;
    const char* parent; // "" for the editor
};

std::vector<Row> designRows()
{
    std::vector<Row> rows = {
        {"backgroundImage", 0, 0, 420, 521, ""},
        {"creditScreenBackground", 0, 0, 420, 521, "creditScreen"},
        {"moduleGlow", 154, 65, 113, 113, ""},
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
    };
    // Icons 1 to 8 are 155 pixels wide, 9 to 11 154.
    for (int i = 0; i < 11; ++i)
        rows.push_back ({"*modeIcons[" + juce::String (i) + "]", 133, 45, i < 8 ? 155 : 154, 154, ""});
    const int labelHeights[] = {15, 16, 15, 16, 15, 15, 16, 16, 15, 15, 15};
    for (int i = 0; i < 11; ++i)
        rows.push_back ({"*modeLabels[" + juce::String (i) + "]", i < 8 ? 159 : 151, 174, i < 8 ? 102 : 118, labelHeights[i], ""});
    const std::vector<Row> rest = {
        {"enhanceKnob", 205, 233, 200, 200, ""},
        {"sfxKnob", 15, 233, 200, 200, ""},
        {"creditPdfButton", 71, 415, 80, 45, "creditScreen"},
        {"creditUpdateButton", 181, 415, 79, 61, "creditScreen"},
        {"creditSupportButton", 289, 415, 60, 46, "creditScreen"},
        {"creditVersionLabel", 0, 241, 420, 32, "creditScreen"},
        {"uiScaleButtons[0]", 89, 22, 13, 16, "creditScreen"},
        {"uiScaleButtons[1]", 142, 22, 7, 16, "creditScreen"},
        {"uiScaleButtons[2]", 189, 22, 44, 16, "creditScreen"},
        {"uiScaleButtons[3]", 273, 22, 6, 16, "creditScreen"},
        {"uiScaleButtons[4]", 319, 22, 12, 16, "creditScreen"},
        {"creditCloseButton", 16, 23, 17, 17, "creditScreen"},
        {"glareImage", 2, 61, 415, 79, ""},
    };
    rows.insert (rows.end(), rest.begin(), rest.end());
    return rows;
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

    std::map<juce::Component*, int> lastIndex;
    for (const auto& row : designRows())
    {
        SCOPED_TRACE (row.name);
        auto& c = widget (row.name);
        auto& parent = juce::String (row.parent).isEmpty() ? (juce::Component&) ed : widget (row.parent);
        EXPECT_EQ (c.getParentComponent(), &parent);
        const juce::Rectangle<int> laidOut (row.x, row.y, row.w, row.h);
        if (row.name.startsWith ("uiScaleButtons"))
        {
            EXPECT_TRUE (c.getBounds().contains (laidOut)) << c.getBounds().toString();
        }
        else
        {
            EXPECT_EQ (c.getName(), row.name);
            const auto it = grownAfterLayout.find (row.name);
            EXPECT_EQ (c.getBounds(), it != grownAfterLayout.end() ? it->second : laidOut);
        }
        const int index = parent.getIndexOfChildComponent (&c);
        if (lastIndex.count (&parent) != 0)
        {
            EXPECT_GT (index, lastIndex[&parent]);
        }
        lastIndex[&parent] = index;
    }
    // Where the knobs overlap, the SFX knob is on top.
    EXPECT_GT (ed.getIndexOfChildComponent (&ed.sfxKnob), ed.getIndexOfChildComponent (&ed.enhanceKnob));
    EXPECT_EQ (ed.getComponentAt (210, 333), &ed.sfxKnob);
}

TEST_F (SFXEditor, PopUpsTooltipsAndDialogs)
{
    auto& ed = editor();
    const std::pair<SpriteKnob*, juce::Rectangle<int>> popUps[] = {
        {&ed.enhanceKnob, {279, 212, 51, 32}},
        {&ed.sfxKnob, {92, 212, 51, 32}},
    };
    for (const auto& [knob, bounds] : popUps)
    {
        auto* ve = knob->getValueEditor();
        ASSERT_NE (ve, nullptr);
        EXPECT_EQ (ve->getBackgroundImage(), "value-editor");
        EXPECT_EQ (ve->getBounds(), bounds);
        EXPECT_FALSE (ve->isVisible());
        EXPECT_EQ (ve->getControlParameter(), knob->getControlParameter());
    }
    EXPECT_EQ (ed.sfxKnob.getControlParameter(), sfx->sfxControlParameter);
    EXPECT_EQ (ed.enhanceKnob.getControlParameter(), sfx->enhanceParameter);

    const std::pair<const char*, juce::Rectangle<int>> tips[] = {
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
    };
    const auto& tooltips = ed.getTooltips();
    ASSERT_EQ (tooltips.size(), (int) std::size (tips));
    for (int i = 0; i < tooltips.size(); ++i)
    {
        SCOPED_TRACE (tips[i].first);
        EXPECT_EQ (tooltips[i]->getImageName(), tips[i].first);
        EXPECT_EQ (tooltips[i]->getBounds(), tips[i].second);
        EXPECT_FALSE (tooltips[i]->isVisible());
    }

    const std::pair<juce::Component*, juce::Rectangle<int>> dialogs[] = {
        {ed.presetBrowser.get(), {66, 54, 289, 273}},
        {ed.deletePresetDialog.get(), {66, 54, 289, 147}},
        {ed.savePresetDialog.get(), {1, 54, 418, 200}},
    };
    int previous = ed.getIndexOfChildComponent (tooltips.getLast());
    for (const auto& [dialog, content] : dialogs)
    {
        auto* modal = dynamic_cast<PopUpModal*> (dialog);
        ASSERT_NE (modal, nullptr);
        EXPECT_EQ (modal->getBounds(), juce::Rectangle<int> (0, 0, 420, 521));
        EXPECT_EQ (modal->content.getBounds(), content);
        EXPECT_GT (ed.getIndexOfChildComponent (modal), previous);
        previous = ed.getIndexOfChildComponent (modal);
    }
}

TEST_F (SFXEditor, BypassShowsTheSecondColumnOnBothKnobs)
{
    auto& ed = editor();
    for (bool bypassed : {true, false, true, false})
    {
        sfx->globalEnableParameter->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);
        pumpMessages (20);
        for (auto* knob : {&ed.sfxKnob, &ed.enhanceKnob})
        {
            SCOPED_TRACE (knob->getName() + (bypassed ? " bypassed" : " on"));
            EXPECT_EQ (knob->lookNormal, bypassed ? 1 : 0);
            EXPECT_EQ (knob->lookOver, bypassed ? 1 : 0);
            EXPECT_EQ (knob->lookDragging, bypassed ? 1 : 0);
            EXPECT_EQ (knob->lookDisabled, -1);
            EXPECT_EQ (knob->frameColumn, bypassed ? 1 : 0);
            EXPECT_EQ (knob->isEnabled(), !bypassed);
        }
    }
}

TEST_F (SFXEditor, KnobsFollowTheHostAcrossTheirFrames)
{
    auto& ed = editor();
    const std::pair<float, int> cases[] = {{0.0f, 0}, {1.0f, 127}, {0.5f, 64}};
    for (const auto& [value, frame] : cases)
    {
        sfx->sfxControlParameter->setValueNotifyingHost (value);
        sfx->enhanceParameter->setValueNotifyingHost (value);
        pumpMessages (30);
        EXPECT_NEAR (ed.sfxKnob.frameRow, frame, 1) << value;
        EXPECT_NEAR (ed.enhanceKnob.frameRow, frame, 1) << value;
    }
}

TEST_F (SFXEditor, OpensAndClosesRepeatedlyAtEveryUiScale)
{
    wrapper.reset();
    for (int percent : {50, 80, 100, 120, 150})
    {
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
        wrapper.reset (dynamic_cast<Wrapper*> (sfx->createEditor()));
        ASSERT_NE (wrapper, nullptr);
        EXPECT_EQ (wrapper->getWidth(), 420 * percent / 100) << percent;
        EXPECT_NEAR (wrapper->getHeight(), 521 * percent / 100.0, 1.0) << percent;
        pumpMessages (20);
        wrapper.reset();
    }
    SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
}

// Pictures of the editor (headless) for a look by eye, at 100 % and 200 %, on and
// bypassed, under the test folder.
TEST_F (SFXEditor, Pictures)
{
    auto folder = freshTempFolder ("kelo-sfx-editor-pictures");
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
    save ("kelo-sfx", 1.0f);
    save ("kelo-sfx@2x", 2.0f);
    sfx->globalEnableParameter->setValueNotifyingHost (0.0f);
    pumpMessages (300);
    save ("kelo-sfx-bypassed", 1.0f);
}
