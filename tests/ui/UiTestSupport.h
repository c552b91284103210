#pragma once

#include "TestProductProcessor.h"
#include "plugin/TargetedUndoManagerReference.h"
#include "support/TestHelpers.h"
#include "ui/GraphicsResource.h"

#include <gtest/gtest.h>

namespace kelotest
{
/** The colour make-fixture-art.py gives cell (column, row) of a sheet at a scale. */
inline juce::Colour fixtureCellColour (int column, int row, int scaleIndex = 0)
{
    return juce::Colour ((juce::uint8) (2 * column), (juce::uint8) (2 * row), (juce::uint8) (scaleIndex == 0 ? 200 : 100));
}

/** Paints the component (with its children) at a scale into an image of its size times the scale. */
inline juce::Image renderAtScale (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (component.getWidth() * scale),
                       juce::roundToInt (component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

/** The test product, initialised, with an editor's undo holder over its own manager. */
class ProductWithUndo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        product = std::make_unique<TestProductProcessor>();
        product->init();
        undo.setManager (new TargetedUndoManager (product.get()), true);
    }

    void TearDown() override
    {
        undo.setManager (nullptr, false);
        product.reset();
        pumpMessages (5);
    }

    juce::UndoManager& manager() { return *undo.getManager(); }

    /** The names of the undo history's transactions, oldest first. */
    juce::StringArray undoNames()
    {
        juce::StringArray names;
        auto& m = manager();
        int steps = 0;
        while (m.canUndo())
        {
            names.insert (0, m.getUndoDescription());
            m.undo();
            ++steps;
        }
        for (int i = 0; i < steps; ++i)
            m.redo();
        return names;
    }

    static void setNormalised (juce::RangedAudioParameter& p, float value)
    {
        p.setValue (value);
        p.sendValueChangedMessageToListeners (value);
    }

    std::unique_ptr<TestProductProcessor> product;
    TargetedUndoManagerReference undo;
};
} // namespace kelotest

namespace kelotest
{
/** A mouse event on a component, for handlers that read nothing but its modifiers. */
inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {1.0f, 1.0f}, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, {1.0f, 1.0f}, now, clicks, false);
}
} // namespace kelotest
