/*
 * Fades the tooltip as the pointer enters and leaves its targets, using one mouse listener for
 * them all.
 */
#include "products/pro/SuiteTooltip.h"

SuiteTooltip::~SuiteTooltip()
{
    // A target deleted earlier reads as null here; the others must let go of the listener before
    // it is destroyed.
    for (auto& t : targets)
        if (auto* c = t.getComponent())
            c->removeMouseListener (&watch);
}

void SuiteTooltip::addTarget (juce::Component* target)
{
    if (target == nullptr)
        return;
    targets.add (target);
    target->addMouseListener (&watch, false);
}

void SuiteTooltip::targetEntered()
{
    if (!isEnabled())
        return;
    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeInMs);
}

void SuiteTooltip::targetExited()
{
    // Does not ask isEnabled(), so a tooltip switched off while showing can still fade out.
    if (isVisible())
        juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeOutMs);
}
