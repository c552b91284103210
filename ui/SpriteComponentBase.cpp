/*
 * Looks up a named sheet's grid and frame size, fits the owner to one frame, and later draws the
 * chosen cell. setSprite decides whether the name can be drawn and drawFrame relies on that flag,
 * so nothing appears before a usable sprite is set.
 */
#include "ui/SpriteComponentBase.h"

#include "ui/GraphicsResource.h"

SpriteComponentBase::SpriteComponentBase (juce::Component* ownerComponent)
    : owner (ownerComponent)
{
    jassert (owner != nullptr);
}

void SpriteComponentBase::setSprite (const juce::String& name)
{
    spriteName = name;
    auto* store = GraphicsResource::getInstance();
    const auto grid = store->getGrid (name);
    const auto frame = store->getSpriteSize (name);
    drawable = grid.columns > 0 && grid.rows > 0 && frame.x > 0 && frame.y > 0;

    // A name that cannot be drawn leaves the previous columns, rows and direction in place.
    if (drawable)
    {
        columns = grid.columns;
        rows = grid.rows;
        vertical = columns < rows;
        owner->setBounds (owner->getX(), owner->getY(), frame.x, frame.y);
    }
    owner->repaint();
}

void SpriteComponentBase::drawFrame (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (!drawable)
        return;
    const auto scaleIndex = GraphicsResource::getScaleIndex (g);
    const auto& sheet = GraphicsResource::getInstance()->getSpriteSheet (scaleIndex, spriteName);
    shownFrame = sheet.getFrame (frameColumn, frameRow);
    drawStretched (g, shownFrame, area);
}

void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isNull() || image.getWidth() < 1 || image.getHeight() < 1 || area.isEmpty())
        return;
    // The scale comes before the move, so the offset is not scaled: a 40 x 80 image in a 20 x 40
    // area shrinks by 0.5, then shifts to the area's corner.
    const auto transform = juce::AffineTransform::scale (area.getWidth() / (float) image.getWidth(),
                                                         area.getHeight() / (float) image.getHeight())
                               .translated (area.getX(), area.getY());
    g.drawImageTransformed (image, transform, false);
}
