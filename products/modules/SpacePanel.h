#pragma once

#include "products/modules/ModulePanel.h"
#include "ui/DraggableParamValue.h"
#include "ui/SpriteParamToggleButton.h"
#include "ui/SpriteVolumeMeter.h"

#include <array>

class SpaceModule;
class TargetedUndoManagerReference;

/** The Space module's controls, in the suite and in Kelo Space: the reverb and delay
    knobs, the tone slider of both effects, the delay-mode button, the ducking,
    decay-time and delay-rate labels and the twelve meters of the two effects. */
class SpacePanel : public ModulePanel
{
public:
    struct Parameters
    {
        juce::RangedAudioParameter* reverbLevel = nullptr;
        juce::RangedAudioParameter* delayLevel = nullptr;
        juce::RangedAudioParameter* delayMode = nullptr;
        juce::RangedAudioParameter* reverbDuck = nullptr;
        juce::RangedAudioParameter* delayDuck = nullptr;
        juce::RangedAudioParameter* reverbDecayTime = nullptr;
        juce::RangedAudioParameter* delayRate = nullptr;
        juce::RangedAudioParameter* tone = nullptr;
    };

    SpacePanel();

    /** Binds the controls and the meters to space's nodes; the decay-time label shows the
        time the reverb computes, not the knob's position, and takes typed seconds back
        through the mapper. */
    void bind (const Parameters& parameters, const SpaceModule& space, TargetedUndoManagerReference* undo);

    /** After the layout: the delay-mode button's click area grows around its picture. */
    void finishLayout();

    std::array<SpriteVolumeMeter, 2> reverbInMeter, reverbDuckMeter, reverbOutMeter;
    std::array<SpriteVolumeMeter, 2> delayInMeter, delayDuckMeter, delayOutMeter;
    SpriteKnob reverbKnob, delayKnob;
    SpriteHorizontalSlider spaceColorSlider;
    SpriteParamToggleButton delayModeButton;
    DraggableParamValue reverbDuckValue, delayDuckValue, reverbTimeValue, delayTimeValue;
};
