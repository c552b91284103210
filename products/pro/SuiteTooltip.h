#pragma once

#include "ui/ImageComponent.h"

/** An image tooltip at a fixed place: fades in while the pointer is over one of its
    targets and tooltips are switched on (the tooltip is enabled), fades out when it
    leaves. Never takes a click. Stands in for the toolkit's tooltip until that exists. */
class SuiteTooltip : public ImageComponent
{
public:
    static constexpr int fadeInMs = 150;
    static constexpr int fadeOutMs = 100;

    SuiteTooltip() = default;
    ~SuiteTooltip() override;

    void addTarget (juce::Component* target);

    void targetEntered();
    void targetExited();

private:
    struct TargetWatch : juce::MouseListener
    {
        explicit TargetWatch (SuiteTooltip& t)
            : tooltip (t)
        {
        }
        void mouseEnter (const juce::MouseEvent&) override { tooltip.targetEntered(); }
        void mouseExit (const juce::MouseEvent&) override { tooltip.targetExited(); }
        SuiteTooltip& tooltip;
    };

    TargetWatch watch{*this};
    juce::Array<juce::Component::SafePointer<juce::Component>> targets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuiteTooltip)
};
