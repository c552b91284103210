#include "ui/SpriteComponent.h"

SpriteComponent::SpriteComponent()
    : SpriteComponentBase (this)
{
    setInterceptsMouseClicks (false, true);
    setAccessible (false);
}

void SpriteComponent::paint (juce::Graphics& g)
{
    drawFrame (g, getLocalBounds().toFloat());
}
