#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zufx
{
class ParamMapper;
} // namespace zufx

/** What a value field shows in place of its knob: the node parameter a mapper
    drives from the knob, with the mapper that takes a typed value back. */
struct MappedValue
{
    const zufx::ParamMapper* mapper = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
};
