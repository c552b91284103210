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
    const auto& scaled = GraphicsResource::getInstance()->getImage (g, imageName);
    drawStretched (g, scaled.image, getLocalBounds().toFloat());
}
