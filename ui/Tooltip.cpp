/*
 * Fades a tooltip in and out as the pointer enters and leaves its targets. One shared mouse
 * listener calls show and hide, which change the alpha through the desktop's animator. A faded-out
 * tooltip stays visible at alpha 0, so enablementChanged tests the alpha as well as visibility.
 */
#include "ui/Tooltip.h"

Tooltip::Tooltip() = default;

Tooltip::~Tooltip()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    for (auto& target : targets)
        if (auto* c = target.get())
            c->removeMouseListener (&mouseListener);
}

void Tooltip::addTarget (juce::Component* target)
{
    if (target == nullptr)
        return;
    targets.add (target);
    target->addMouseListener (&mouseListener, true);
}

void Tooltip::fadeTo (float alpha)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    const auto ms = fadeTimeTo (alpha);
    // A fade still running would go on changing the alpha and override the value set at once
    // below.
    animator.cancelAnimation (this, false);
    if (ms <= 0)
    {
        setAlpha (alpha);
        return;
    }
    animator.animateComponent (this, getBounds(), alpha, ms, false, 1.0, 1.0);
}

void Tooltip::show()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    if (!isVisible())
    {
        // Starting at 0 avoids a flash at the old alpha. A tooltip still fading out skips this and
        // brightens from where it is.
        setAlpha (0.0f);
        setVisible (true);
    }
    fadeTo (1.0f);
}

void Tooltip::hide()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    if (isVisible())
        fadeTo (0.0f);
}

void Tooltip::enablementChanged()
{
    if (isEnabled())
    {
        // The pointer may already rest on a target, and then no mouseEnter would come to show the
        // tooltip.
        for (auto& target : targets)
            if (auto* c = target.get(); c != nullptr && c->isMouseOver (false) && c->isEnabled())
            {
                show();
                return;
            }
        return;
    }
    if (isVisible() && getAlpha() > 0.0f)
        hide();
}

void Tooltip::MouseListener::mouseEnter (const juce::MouseEvent& e)
{
    if (!tooltip.isEnabled())
        return;
    if (!tooltip.showOnDisabledTargets && e.eventComponent != nullptr && !e.eventComponent->isEnabled())
        return;
    tooltip.show();
}

void Tooltip::MouseListener::mouseExit (const juce::MouseEvent&)
{
    tooltip.hide();
}
