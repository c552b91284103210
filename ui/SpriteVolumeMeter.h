#pragma once

#include "ui/SpriteComponentBase.h"
#include "ui/VolumeMeterBase.h"

/** A level meter drawn as one frame of a sprite sheet: the position picks the
    frame along the sheet's long axis. Red without a working source. */
class SpriteVolumeMeter : public juce::Component,
                          public SpriteComponentBase,
                          public VolumeMeterBase
{
public:
    SpriteVolumeMeter();

    void setLevel (float newLevel) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteVolumeMeter)
};
