#pragma once

#include "ui/SpriteComponentBase.h"

/** A plain component that shows one frame of a sprite sheet (mode icons and
    labels, headers). It never takes a click from the control beneath it; its
    owner chooses the cell through frameColumn and frameRow and repaints. */
class SpriteComponent : public juce::Component,
                        public SpriteComponentBase
{
public:
    SpriteComponent();
    void paint (juce::Graphics& g) override;

    /** Opacity while disabled (also through a disabled parent), for sheets without a
        greyed frame: a lit handle would otherwise stay lit beside greyed controls. */
    float disabledOpacity = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteComponent)
};
