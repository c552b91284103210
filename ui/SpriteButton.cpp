/*
 * Draws a button by turning its state into an index, the index into a cell of stateFrames, and the
 * cell into a frame of the sheet. The row setters rewrite that table and ask for a repaint;
 * paintButton does the lookup, so where two setters touch the same state the later call wins.
 */
#include "ui/SpriteButton.h"

#include "ui/GraphicsResource.h"
#include "ui/SpriteComponentBase.h"

SpriteButton::SpriteButton()
    : juce::Button ({})
{
    setBaseRow (0);
}

void SpriteButton::setSprite (const juce::String& name)
{
    spriteName = name;
    const auto frame = GraphicsResource::getInstance()->getSpriteSize (name);
    if (frame.x > 0 && frame.y > 0)
        setBounds (getX(), getY(), frame.x, frame.y);
    repaint();
}

void SpriteButton::setBaseRow (int row)
{
    for (int s : {0, 4, 8, 12})
        stateFrames[(size_t) s] = {0, row};
    for (int s : {1, 3, 5, 7, 9, 11, 13})
        stateFrames[(size_t) s] = {0, row + 1};
    // Pressed wins over hovered: 11 is 8 + 2 + 1, on, pressed and under the mouse, and takes row +
    // 2. stateIndex gives a disabled button 4 or 12, so the entries 5, 6, 7, 13 and 14 are filled
    // but not looked up.
    for (int s : {2, 3, 6, 7, 10, 11, 14})
        stateFrames[(size_t) s] = {0, row + 2};
    repaint();
}

void SpriteButton::setNormalRow (int row)
{
    for (int s : {0, 4, 8, 12})
        stateFrames[(size_t) s] = {0, row};
    repaint();
}

void SpriteButton::setStateRows (int normal, int over, int pressed)
{
    for (int on : {0, 8})
    {
        stateFrames[(size_t) on] = {0, normal};
        stateFrames[(size_t) on + 1] = {0, over};
        stateFrames[(size_t) on + 2] = stateFrames[(size_t) on + 3] = {0, pressed};
        stateFrames[(size_t) on + 4] = {0, normal}; // disabled
    }
    repaint();
}

void SpriteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto* store = GraphicsResource::getInstance();
    const auto grid = store->getGrid (spriteName);
    if (grid.columns < 1 || grid.rows < 1)
        return; // an image without a grid has no frames to choose from

    const bool disabled = !isEnabled(); // false when an ancestor is disabled too
    const auto cell = cellFor (getToggleState(), disabled, !disabled && down, !disabled && highlighted);
    const auto& sheet = store->getSpriteSheet (GraphicsResource::getScaleIndex (g), spriteName);
    // The border comes off the button's own bounds, and the frame is stretched to what is left.
    const auto area = spriteBorder.subtractedFrom (getLocalBounds()).toFloat();
    shownFrame = sheet.getFrame (cell.column, cell.row);
    if (disabled)
        g.setOpacity (disabledOpacity);
    drawStretched (g, shownFrame, area);
}
