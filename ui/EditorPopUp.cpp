/*
 * Paints the dimmed layer and its rounded panel, and turns clicks on the layer itself into
 * onBackgroundClick.
 */
#include "ui/EditorPopUp.h"

namespace
{
const juce::Colour panelColour{0xff1b1c23u};
const juce::Colour panelOutline{0xff4a4d61u};
} // namespace

EditorPopUp::EditorPopUp()
{
    addAndMakeVisible (panel);
    setVisible (false);
}

void EditorPopUp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (dimAlpha));
}

void EditorPopUp::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == this && !panel.getBounds().contains (event.getPosition()) && onBackgroundClick)
        onBackgroundClick();
}

void EditorPopUp::Panel::paint (juce::Graphics& g)
{
    // Half a pixel inwards, so the one-pixel outline is centred on whole pixels and stays inside
    // the bounds.
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (panelColour);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}
