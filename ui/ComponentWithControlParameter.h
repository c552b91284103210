#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A widget bound to one plug-in parameter; the host wrapper asks it which
    parameter lies under the mouse. */
class ComponentWithControlParameter
{
public:
    virtual ~ComponentWithControlParameter() = default;
    /** The bound parameter (owned by the processor), or null when unbound. */
    virtual juce::RangedAudioParameter* getControlParameter() = 0;
};
