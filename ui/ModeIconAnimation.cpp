/*
 * Moves icon and label pairs between modes through JUCE's shared desktop animator. No state is
 * kept between calls: an icon's own opacity, above 0.5 or not, tells whether it was the one
 * showing.
 */
#include "ui/ModeIconAnimation.h"

void ModeIconAnimation::show (const juce::OwnedArray<SpriteComponent>& icons,
                              const juce::OwnedArray<SpriteComponent>& labels, int current, juce::Point<int> home,
                              bool animate, int milliseconds, int rise)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (int i = 0; i < icons.size(); ++i)
    {
        auto* icon = icons[i];
        auto* label = labels[i]; // nullptr past the labels' end
        // Jumping to the end leaves the opacity and bounds that an earlier change was heading for,
        // so the test against 0.5 below sees a settled icon and not one halfway through a fade.
        animator.cancelAnimation (icon, true);
        if (label != nullptr)
            animator.cancelAnimation (label, true);

        if (!animate)
        {
            icon->setAlpha (i == current ? 1.0f : 0.0f);
            if (label != nullptr)
                label->setAlpha (i == current ? 1.0f : 0.0f);
            continue;
        }

        const float a = icon->getAlpha();
        if (a > 0.5f && i != current)
        {
            animator.animateComponent (icon, icon->getBounds().translated (0, -rise), 0.0f, milliseconds, false, 0.0, 0.0);
            if (label != nullptr)
                animator.fadeOut (label, milliseconds);
        }
        else if (a <= 0.5f && i == current)
        {
            // An earlier exit may have left this icon above home, so it is placed afresh: with
            // home at y 20 and a rise of 12 it starts at y 32 and travels up to 20.
            icon->setBounds (icon->getBounds().withPosition (home.translated (0, rise)));
            icon->setAlpha (0.0f);
            animator.animateComponent (icon, icon->getBounds().withPosition (home), 1.0f, milliseconds, false, 0.0, 0.0);
            if (label != nullptr)
                animator.fadeIn (label, milliseconds);
        }
    }
}

void ModeIconAnimation::cancel (const juce::OwnedArray<SpriteComponent>& icons,
                                const juce::OwnedArray<SpriteComponent>& labels)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (auto* arr : {&icons, &labels})
        for (auto* c : *arr)
            animator.cancelAnimation (c, false);
}
