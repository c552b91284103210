#pragma once

#include "ui/ImageComponent.h"

/** An image tooltip at a fixed place: fades in over 200 ms while the mouse is
    over one of its targets (or a child of one) and out when it leaves; a fade
    caught half-way turns back from where it is. Disabling the tooltip (the
    editor's tooltip switch) hides it; enabling it while the mouse rests on a
    target shows it at once. */
class Tooltip : public ImageComponent
{
public:
    static constexpr int fadeMs = 200;

    Tooltip();
    ~Tooltip() override;

    /** Hovering the target or any of its children shows the tooltip; a null target is ignored. */
    void addTarget (juce::Component* target);

    void show();
    void hide();
    void enablementChanged() override;

    /** How long a fade to the given opacity takes from the current one. */
    int fadeTimeTo (float targetAlpha) const noexcept
    {
        return juce::roundToInt (std::abs (targetAlpha - getAlpha()) * (float) fadeMs);
    }

    bool showOnDisabledTargets = false;

    /** The listener registered on every target. */
    juce::MouseListener& getTargetListener() noexcept { return mouseListener; }

private:
    class MouseListener : public juce::MouseListener
    {
    public:
        explicit MouseListener (Tooltip& owner)
            : tooltip (owner)
        {
        }
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;

    private:
        Tooltip& tooltip;
    };

    void fadeTo (float alpha);

    MouseListener mouseListener{*this};
    juce::Array<juce::WeakReference<juce::Component>> targets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tooltip)
};
