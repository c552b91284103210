#include "ui/ImageComponent.h"

#include "ui/GraphicsResource.h"
#include "ui/SpriteComponentBase.h"

ImageComponent::ImageComponent()
{
    setInterceptsMouseClicks (false, true);
    setAccessible (false);
}

void ImageComponent::setImage (const juce::String& name)
{
    imageName = name;
    const auto size = GraphicsResource::getInstance()->getImageSize (name);
    setBounds (getX(), getY(), size.x, size.y);
    repaint();
}

void ImageComponent::paint (juce::Graphics& g)
{
    shown = GraphicsResource::getInstance()->getImage (g, imageName);
    drawStretched (g, shown, getLocalBounds().toFloat());
}

void ImageComponent::visibilityChanged()
{
    // Overlays and screens come and go; a hidden one need not keep its pixels.
    if (!isVisible())
        shown = {};
}
