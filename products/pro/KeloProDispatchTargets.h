#pragma once

#include "KeloProAudioProcessor.h"

#include "dsp/ParamMapper.h"

/** The frame's processor parameters that the suite's updaters write, looked up
    once after the graph is built (each module looks up its own). */
struct KeloProAudioProcessor::DispatchTargets
{
    juce::RangedAudioParameter* inputGain = nullptr;
    juce::RangedAudioParameter* outputGain = nullptr;
    juce::RangedAudioParameter* spacePreRoute = nullptr;
    juce::RangedAudioParameter* spacePostRoute = nullptr;

    juce::RangedAudioParameter* tonePreHPFBypass = nullptr;
    juce::RangedAudioParameter* tonePreHPFDisplay = nullptr;
    juce::RangedAudioParameter* tonePostHPFBypass = nullptr;
    juce::RangedAudioParameter* tonePreLPFBypass = nullptr;
    juce::RangedAudioParameter* tonePreLPFDisplay = nullptr;
    juce::RangedAudioParameter* tonePostLPFBypass = nullptr;
    juce::RangedAudioParameter* tonePreLPFCutoff = nullptr;
    const zufx::ParamMapper::MappedTarget* lpfMapperTarget = nullptr;
    const zufx::ParamMapper::MappedTarget* hpfMapperTarget = nullptr;
};
