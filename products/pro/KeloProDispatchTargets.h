#pragma once

#include "KeloProAudioProcessor.h"

#include "dsp/ParamMapper.h"

/** The processor parameters that the suite's updaters write, looked up once after
    the graph is built. A member is null when its node does not exist. */
struct KeloProAudioProcessor::DispatchTargets
{
    juce::RangedAudioParameter* dynamicsBypass = nullptr;
    juce::RangedAudioParameter* deEsserBypass = nullptr;
    juce::RangedAudioParameter* toneBypass = nullptr;
    juce::RangedAudioParameter* spaceMute = nullptr;
    juce::RangedAudioParameter* sfxBypass = nullptr;
    juce::RangedAudioParameter* compressorBypass = nullptr;
    juce::RangedAudioParameter* multibandBypass = nullptr;

    juce::RangedAudioParameter* inputGain = nullptr;
    juce::RangedAudioParameter* outputGain = nullptr;
    juce::RangedAudioParameter* dynamicsTrim = nullptr;
    juce::RangedAudioParameter* toneTrim = nullptr;
    juce::RangedAudioParameter* spaceTrim = nullptr;
    juce::RangedAudioParameter* sfxTrim = nullptr;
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

    juce::RangedAudioParameter* reverbDuckBypass = nullptr;
    juce::RangedAudioParameter* delayDuckBypass = nullptr;
    juce::RangedAudioParameter* delayTime = nullptr;
    juce::RangedAudioParameter* delayPingPong = nullptr;
    juce::RangedAudioParameter* delayRightGain = nullptr;

    std::array<juce::RangedAudioParameter*, 2> lookaheadTimes{};
};
