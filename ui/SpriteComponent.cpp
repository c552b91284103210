/*
 * Paints the chosen sprite frame over the whole component, faded by disabledOpacity while it is
 * disabled.
 */
#include "ui/SpriteComponent.h"

SpriteComponent::SpriteComponent()
    : SpriteComponentBase (this)
{
    setInterceptsMouseClicks (false, true);
    setAccessible (false);
}

void SpriteComponent::paint (juce::Graphics& g)
{
    if (!isEnabled())
        g.setOpacity (disabledOpacity);
    drawFrame (g, getLocalBounds().toFloat());
}
