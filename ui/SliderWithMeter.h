#pragma once

#include "ui/SpriteComponent.h"
#include "ui/SpriteSlider.h"
#include "ui/VolumeMeterBase.h"

/** A vertical fader that paints a level bar behind its handle (the gate
    fader): the handle is a child sprite moved with the value. */
class SliderWithMeter : public SpriteVerticalSlider,
                        public VolumeMeterBase
{
public:
    SliderWithMeter();

    void setLevel (float newLevel) override { meterLevel = newLevel; }
    void updateFrame() override;
    void paint (juce::Graphics& g) override;

    /** The part of meterBounds the bar fills for a level, or empty when the bar
        would be shorter than it is wide. */
    juce::Rectangle<float> barFor (float level) const;

    juce::Rectangle<int> meterBounds;
    SpriteComponent thumb;
    SpriteComponent thumbMaxPlaceholder;
    float meterLevel = 0.0f;
    juce::Colour meterColour{0x7fa5deff};
    bool meterFromTop = false;
    int thumbYAtZero = 0, thumbYAtOne = 0;
};
