#pragma once

#include "products/modules/ModulePanel.h"
#include "ui/EditableParamValue.h"
#include "ui/SpriteVolumeMeter.h"

#include <array>

class TargetedUndoManagerReference;

namespace zufx
{
class VolumeMeter;
}

/** The input and output gains around the modules, in the suite and in every
    single-module product that has them: the two knobs with their text fields and the
    two stereo meters, named for the layout tables. The products style the fields and
    show the bypass in their own ways. */
class GainPanel : public ModulePanel
{
public:
    GainPanel();

    /** Binds the knobs and the meters; the fields are bound where they are styled. */
    void bind (juce::RangedAudioParameter* inputGain, juce::RangedAudioParameter* outputGain,
               zufx::VolumeMeter* inputLevel, zufx::VolumeMeter* outputLevel, TargetedUndoManagerReference* undo);

    std::array<SpriteVolumeMeter, 2> inputMeter, outputMeter;
    SpriteKnob inputKnob, outputKnob;
    EditableParamValue inputGainEditor, outputGainEditor;
};
