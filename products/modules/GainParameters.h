#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The input and output gains around the modules, the same host parameters in the suite
    and in every single-module product that has them: stored ids, names, ranges and
    texts defined once. Version hint 1. */
struct GainParameters
{
    static constexpr const char* inputGainId = "input_gain";
    static constexpr const char* outputGainId = "output_gain";

    static std::unique_ptr<juce::AudioParameterFloat> makeInputGain();
    static std::unique_ptr<juce::AudioParameterFloat> makeOutputGain();
};
