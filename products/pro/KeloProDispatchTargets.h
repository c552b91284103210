#pragma once

#include "KeloProAudioProcessor.h"

/** The frame's processor parameters that the suite's updaters write, looked up
    once after the graph is built (each module looks up its own). */
struct KeloProAudioProcessor::DispatchTargets
{
    juce::RangedAudioParameter* inputGain = nullptr;
    juce::RangedAudioParameter* outputGain = nullptr;
    juce::RangedAudioParameter* spacePreRoute = nullptr;
    juce::RangedAudioParameter* spacePostRoute = nullptr;
};
