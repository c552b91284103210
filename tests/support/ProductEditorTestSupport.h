#pragma once

#include "plugin/SettingsFile.h"
#include "support/ProcessorFixture.h"
#include "support/TestHelpers.h"
#include "ui/EditableParamValue.h"
#include "ui/KeloSlider.h"
#include "ui/PopUpModal.h"
#include "ui/ResizableEditor.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

// What the single-module products' editor tests share: a fixture with the real editor
// in-process and headless over the embedded art, and checks of a design's rows,
// tooltips and preset dialogs. The expected figures stay in each product's tests.
namespace kelotest
{
/** Lets every running component animation (a fade, a mode display) finish: on a loaded
    machine one takes longer than its own length. */
inline void finishAnimations()
{
    pumpUntil ([]
               { return !juce::Desktop::getInstance().getAnimator().isAnimating(); });
}

/** A widget of a design table: member path (the component's name), place, size (the
    sprite frame unless the table gives one) and parent ("" for the editor). */
struct DesignRow
{
    juce::String name;
    int x, y, w, h;
    juce::String parent;
};

/** A slider's value pop-up: its background image and where it stands. */
struct ValuePopUpRow
{
    KeloSlider* owner;
    juce::String image;
    juce::Rectangle<int> bounds;
};

/** A tooltip card: image and place, and its size where the row gives one. */
struct TooltipRow
{
    juce::String image;
    juce::Rectangle<int> bounds;
};

/** Joins the parts of a design table in order. */
inline std::vector<DesignRow> joinRows (std::initializer_list<std::vector<DesignRow>> parts)
{
    std::vector<DesignRow> rows;
    for (const auto& part : parts)
        rows.insert (rows.end(), part.begin(), part.end());
    return rows;
}

/** The header every single-module design shares, left to right, over its background. */
inline std::vector<DesignRow> headerRows()
{
    return {
        {"pluginLogoButton", 1, 8, 107, 44, ""},
        {"undoButton", 110, 13, 24, 34, ""},
        {"redoButton", 133, 13, 24, 34, ""},
        {"presetName", 170, 13, 101, 34, ""},
        {"presetSaveButton", 275, 13, 34, 34, ""},
        {"tooltipToggleButton", 327, 13, 34, 34, ""},
        {"bypassButton", 374, 13, 34, 34, ""},
    };
}

/** The input and output gains with their meters, then the mode display's step buttons,
    first selector and meter labels: the same in every design with modes. */
inline std::vector<DesignRow> gainAndModeRows()
{
    return {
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
}

/** The credit screen's rows: its three buttons at the design's height buttonsY, the
    version label at versionY, the size buttons and the close button. */
inline std::vector<DesignRow> creditScreenRows (int buttonsY, int versionY, juce::Point<int> close = {15, 21})
{
    return {
        {"creditPdfButton", 71, buttonsY, 80, 45, "creditScreen"},
        {"creditUpdateButton", 181, buttonsY, 79, 61, "creditScreen"},
        {"creditSupportButton", 289, buttonsY, 60, 46, "creditScreen"},
        {"creditVersionLabel", 0, versionY, 420, 32, "creditScreen"},
        {"uiScaleButtons[0]", 89, 22, 13, 16, "creditScreen"},
        {"uiScaleButtons[1]", 142, 22, 7, 16, "creditScreen"},
        {"uiScaleButtons[2]", 189, 22, 44, 16, "creditScreen"},
        {"uiScaleButtons[3]", 273, 22, 6, 16, "creditScreen"},
        {"uiScaleButtons[4]", 319, 22, 12, 16, "creditScreen"},
        {"creditCloseButton", close.x, close.y, 17, 17, "creditScreen"},
    };
}

/** The most opaque pixel a widget paints by itself: under 1 once it fades. */
inline float strongestAlpha (juce::Component& c)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    float strongest = 0.0f;
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            strongest = juce::jmax (strongest, data.getPixelColour (x, y).getFloatAlpha());
    return strongest;
}

/** Every bound value field under root, the hidden ones (pop-ups, the fields over value
    displays) among them, takes the text it shows back as the value it has: a field never
    refuses its own text. */
inline void expectEveryFieldTakesItsOwnText (juce::Component& root)
{
    int fields = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* field = dynamic_cast<EditableParamValue*> (&c); field != nullptr && field->getControlParameter() != nullptr)
        {
            ++fields;
            auto& parameter = *field->getControlParameter();
            const auto value = field->valueForText (field->getText());
            if (value)
            {
                EXPECT_NEAR (*value, parameter.getValue(), 0.02f) << field->getText() << " of " << parameter.getName (100);
            }
            else
            {
                ADD_FAILURE() << "refuses its own \"" << field->getText() << "\" of " << parameter.getName (100);
            }
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    EXPECT_GT (fields, 0);
}

/** The product's editor inside the resizable wrapper, opened for each test over Base, a
    fixture that holds the processor and names it with processorUnderTest() (as
    ProcessorFixture does). */
template <typename Base, typename Editor>
class ProductEditorFixture : public Base
{
protected:
    using Wrapper = ResizableEditor<Editor>;

    void SetUp() override
    {
        Base::SetUp();
        openEditor();
    }

    void TearDown() override
    {
        wrapper.reset();
        Base::TearDown();
    }

    void openEditor()
    {
        wrapper.reset (dynamic_cast<Wrapper*> (this->processorUnderTest().createEditor()));
        ASSERT_NE (wrapper, nullptr);
    }

    Editor& editor() { return wrapper->getEditor(); }

    juce::Component& widget (const juce::String& path)
    {
        auto* c = editor().findComponent (path);
        if (c == nullptr)
            throw std::runtime_error (("no widget " + path).toStdString());
        return *c;
    }

    /** Every row's widget has its parent, shows (unless named in mayBeHidden), has its
        name and bounds, and lies over the rows before it in the same parent. A row in
        grownAfterLayout has the rectangle given there instead: what the steps after the
        layout make of it. The base names the credit screen's scale buttons after their
        scale and enlarges them around their place. */
    void expectDesignRows (const std::vector<DesignRow>& rows,
                           const std::map<juce::String, juce::Rectangle<int>>& grownAfterLayout = {},
                           const juce::StringArray& mayBeHidden = {})
    {
        auto& ed = editor();
        std::map<juce::Component*, int> lastIndex;
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            auto& c = widget (row.name);
            auto& parent = row.parent.isEmpty() ? (juce::Component&) ed : widget (row.parent);
            EXPECT_EQ (c.getParentComponent(), &parent);
            if (!mayBeHidden.contains (row.name))
            {
                EXPECT_TRUE (c.isVisible());
            }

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
    }

    /** Each owner's value pop-up: hidden, a child of the editor, with its image and
        bounds, editing the owner's parameter. */
    void expectValuePopUps (const std::vector<ValuePopUpRow>& rows)
    {
        auto& ed = editor();
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.owner->getName());
            auto* ve = row.owner->getValueEditor();
            ASSERT_NE (ve, nullptr);
            EXPECT_EQ (ve->getBackgroundImage(), row.image);
            EXPECT_EQ (ve->getBounds(), row.bounds);
            EXPECT_EQ (ve->getParentComponent(), &ed);
            EXPECT_FALSE (ve->isVisible());
            EXPECT_EQ (ve->getControlParameter(), row.owner->getControlParameter());
        }
    }

    /** The editor's tooltips, in order, hidden, each at its place (and of its size where
        the row gives one). */
    void expectTooltips (const std::vector<TooltipRow>& rows)
    {
        const auto& tooltips = editor().getTooltips();
        ASSERT_EQ (tooltips.size(), (int) rows.size());
        for (int i = 0; i < tooltips.size(); ++i)
        {
            const auto& row = rows[(size_t) i];
            SCOPED_TRACE (row.image);
            EXPECT_EQ (tooltips[i]->getImageName(), row.image);
            if (row.bounds.isEmpty())
            {
                EXPECT_EQ (tooltips[i]->getPosition(), row.bounds.getPosition());
            }
            else
            {
                EXPECT_EQ (tooltips[i]->getBounds(), row.bounds);
            }
            EXPECT_FALSE (tooltips[i]->isVisible());
        }
    }

    /** The three preset dialogs: hidden, covering the editor with their content panels
        where every single-module design puts them, over the child at stacking index
        below and each over the one before. */
    void expectPresetDialogs (int below)
    {
        auto& ed = editor();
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
        int previous = below;
        for (const auto& d : dialogs)
        {
            SCOPED_TRACE (d.name);
            auto* modal = dynamic_cast<PopUpModal*> (d.dialog);
            ASSERT_NE (modal, nullptr);
            EXPECT_EQ (modal->getName(), d.name);
            EXPECT_EQ (modal->getBounds(), ed.getLocalBounds());
            EXPECT_EQ (modal->content.getBounds(), d.content);
            EXPECT_FALSE (modal->isVisible());
            const int index = ed.getIndexOfChildComponent (modal);
            EXPECT_GT (index, previous);
            previous = index;
        }
    }

    /** Opens and closes the editor at every UI scale: the wrapper takes the scaled
        size, the editor keeps the design's. Leaves the scale at 100 %. */
    void expectEveryUiScale (int designWidth, int designHeight)
    {
        wrapper.reset();
        for (int percent : {50, 80, 100, 120, 150})
        {
            SCOPED_TRACE (percent);
            SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
            openEditor();
            ASSERT_NE (wrapper, nullptr);
            EXPECT_NEAR (wrapper->getWidth(), designWidth * percent / 100.0, 1.0);
            EXPECT_NEAR (wrapper->getHeight(), designHeight * percent / 100.0, 1.0);
            EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (0, 0, designWidth, designHeight));
            pumpMessages (20);
            wrapper.reset();
        }
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, 100);
    }

    /** Pictures of the editor for a look by eye in a fresh test folder: name.png and
        name@2x.png as it stands, then name-bypassed.png once the bypass has faded in. */
    void savePictures (const juce::String& name)
    {
        const auto folder = freshTempFolder (name + "-editor-pictures");
        pumpMessages (50);
        savePicture (folder.getChildFile (name + ".png"), 1.0f);
        savePicture (folder.getChildFile (name + "@2x.png"), 2.0f);
        this->processorUnderTest().globalEnableParameter->setValueNotifyingHost (0.0f);
        pumpMessages (300);
        savePicture (folder.getChildFile (name + "-bypassed.png"), 1.0f);
    }

    void savePicture (const juce::File& file, float scale)
    {
        auto& ed = editor();
        auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) ed.getWidth() * scale));
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    std::unique_ptr<Wrapper> wrapper;
};
} // namespace kelotest
