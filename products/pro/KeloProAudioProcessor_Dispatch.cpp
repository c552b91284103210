#include "KeloProAudioProcessor.h"
#include "KeloProDispatchTargets.h"

#include "convolution/Convolution2.h"
#include "dsp/Compressor.h"
#include "dsp/Delay.h"
#include "dsp/DelayLine.h"
#include "dsp/Gain.h"
#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "dsp/ParamMapper.h"

#include <cmath>

namespace
{
constexpr float autoBypassThreshold = 0.01f;
constexpr float lowPassOpenThreshold = 0.99f;
constexpr float minimumFilterSeparationOctaves = 0.49f;
constexpr float pushedFilterSeparationOctaves = 0.5f;
constexpr float pingPongRightGain = 0.70794576f; // -3 dB

bool isOn (const juce::AudioProcessorParameter* p) noexcept
{
    return p != nullptr && p->getValue() >= 0.5f;
}

int choiceIndex (const juce::AudioParameterChoice* p) noexcept
{
    return p == nullptr ? 0 : (int) std::nearbyint (p->convertFrom0to1 (static_cast<const juce::AudioProcessorParameter*> (p)->getValue()));
}

float plain (const juce::RangedAudioParameter* p) noexcept
{
    return p == nullptr ? 0.0f : p->convertFrom0to1 (p->getValue());
}

/** Sets a bool target only when its state differs; listeners hear the change. */
void switchWrite (juce::RangedAudioParameter* target, bool wanted)
{
    if (target == nullptr || isOn (target) == wanted)
        return;

    const auto value = wanted ? 1.0f : 0.0f;
    target->setValue (value);
    target->sendValueChangedMessageToListeners (value);
}

/** Sets a float target to a plain value unless it already holds about the same. */
void valueWrite (juce::RangedAudioParameter* target, float wanted)
{
    if (target == nullptr)
        return;

    const auto& range = target->getNormalisableRange();
    const auto normalised = target->convertTo0to1 (juce::jlimit (range.start, range.end, wanted));
    if (zufx::approximatelyEqual (normalised, target->getValue()))
        return;

    target->setValue (normalised);
    target->sendValueChangedMessageToListeners (normalised);
}

float trimFactor (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

juce::RangedAudioParameter* find (zufx::Processor* node, const char* id)
{
    return node == nullptr ? nullptr : node->findParameter (id);
}

juce::RangedAudioParameter* graphBypass (zufx::Graph* graph)
{
    return graph == nullptr ? nullptr : graph->getBypassParameter();
}

juce::RangedAudioParameter* compressorBypass (zufx::Compressor* compressor)
{
    if (compressor == nullptr)
        return nullptr;
    if (auto* own = compressor->findParameter (zufx::Compressor::Ids::bypass))
        return own;
    return compressor->findParameter ("paramBypass");
}

const zufx::ParamMapper::MappedTarget* findMapperTarget (const zufx::ParamMapper* mapper,
                                                         const zufx::Processor* processor,
                                                         const juce::AudioProcessorParameter* parameter)
{
    if (mapper == nullptr || parameter == nullptr)
        return nullptr;
    for (const auto& target : mapper->getTargets())
        if (target.processor == processor && target.parameter == parameter)
            return &target;
    return nullptr;
}
} // namespace

//==============================================================================
void KeloProAudioProcessor::cacheDispatchTargets()
{
    auto t = std::make_unique<DispatchTargets>();

    t->dynamicsBypass = graphBypass (dynamicsGraph);
    t->deEsserBypass = graphBypass (deEsserGraph);
    t->toneBypass = graphBypass (toneGraph);
    t->spaceMute = spaceGraph != nullptr ? spaceGraph->getMuteParameter() : nullptr;
    t->sfxBypass = graphBypass (sfxGraph);
    t->compressorBypass = graphBypass (compressorGraph);
    t->multibandBypass = graphBypass (multibandGraph);

    t->inputGain = find (inputGain, zufx::Gain::gainId);
    t->outputGain = find (outputGain, zufx::Gain::gainId);
    t->dynamicsTrim = find (dynamicsTrim, zufx::Gain::gainId);
    t->toneTrim = find (toneTrim, zufx::Gain::gainId);
    t->spaceTrim = find (spaceTrim, zufx::Gain::gainId);
    t->sfxTrim = find (sfxTrim, zufx::Gain::gainId);
    t->spacePreRoute = find (spacePreRoute, zufx::Gain::gainId);
    t->spacePostRoute = find (spacePostRoute, zufx::Gain::gainId);

    t->tonePreHPFBypass = find (tonePreHPF, zufx::IIRFilter::bypassId);
    t->tonePreHPFDisplay = find (tonePreHPF, zufx::IIRFilter::displayId);
    t->tonePostHPFBypass = find (tonePostHPF, zufx::IIRFilter::bypassId);
    t->tonePreLPFBypass = find (tonePreLPF, zufx::IIRFilter::bypassId);
    t->tonePreLPFDisplay = find (tonePreLPF, zufx::IIRFilter::displayId);
    t->tonePostLPFBypass = find (tonePostLPF, zufx::IIRFilter::bypassId);
    t->tonePreLPFCutoff = find (tonePreLPF, zufx::IIRFilter::cutoffId);
    t->lpfMapperTarget = findMapperTarget (toneLPFParamMapper, tonePreLPF, t->tonePreLPFCutoff);
    t->hpfMapperTarget = findMapperTarget (toneHPFParamMapper, tonePreHPF, find (tonePreHPF, zufx::IIRFilter::cutoffId));

    t->reverbDuckBypass = compressorBypass (reverbDuckComp);
    t->delayDuckBypass = compressorBypass (delayDuckComp);
    t->delayTime = find (delay, zufx::Delay::delayTimeId);
    t->delayPingPong = find (delay, zufx::Delay::pingPongId);
    t->delayRightGain = find (delay, zufx::Delay::rightGainId);

    for (size_t i = 0; i < compLookahead.size(); ++i)
        t->lookaheadTimes[i] = find (compLookahead[i], zufx::DelayLine::delayTimeId);

    dispatchTargets = std::move (t);
}

//==============================================================================
void KeloProAudioProcessor::parameterValueChanged (int parameterIndex, float)
{
    // The reverb reacts at once only on the message thread. There a Space mode
    // change prepares the new response before the lock and, after it, restarts
    // the idle engines and frees the old response; under the lock only the
    // engines that play restart, so the audio thread waits as little as it can.
    const auto spaceModeChange = convolutionReverb != nullptr && spaceModeParam != nullptr && parameterIndex == spaceModeParam->getParameterIndex() && juce::MessageManager::existsAndIsCurrentThread();
    if (spaceModeChange)
        convolutionReverb->beginResponseChange (spaceModeImpulseResponseIndex());

    dispatch (parameterIndex);

    if (spaceModeChange)
        convolutionReverb->endResponseChange();
}

void KeloProAudioProcessor::dispatch (int parameterIndex)
{
    const juce::ScopedLock sl (processingLock);

    auto is = [parameterIndex] (std::initializer_list<const juce::AudioProcessorParameter*> parameters)
    {
        for (auto* p : parameters)
            if (p != nullptr && p->getParameterIndex() == parameterIndex)
                return true;
        return false;
    };

    if (is ({globalEnableParameter, soloParam, dynEnableParam, toneEnableParam, spaceEnableParam, sfxEnableParam}))
        updateModuleRouting();
    else if (is ({inputGainParam, outputGainParam, dynTrimParam, toneTrimParam, spaceTrimParam, sfxTrimParam}))
        updateGains();
    else if (is ({dynModeParam}))
        updateDynamicsMode();
    else if (is ({dynCompParam}))
        updateCompressorBypass();
    else if (is ({deesserAmountParam}))
        updateDeEsserBypass();
    else if (is ({toneModeParam}))
        updateToneMode();
    else if (is ({toneLowParam, toneMidParam, toneHighParam}))
        eqChangeBroadcaster.sendChangeMessage();
    else if (is ({toneHpfParam, toneLpfParam, toneLpfHpfPositionParam}))
    {
        updateToneFilters (parameterIndex);
        updateToneFilterRouting();
    }
    else if (is ({airModeParam}))
        updateAirMode();
    else if (is ({spaceModeParam}))
        updateSpaceMode();
    else if (is ({spacePostParam}))
        updateSpacePosition();
    else if (is ({reverbDuckParam, delayRateParam, delayModeParam, delayDuckParam}))
        updateSpaceParameters();
    else if (is ({sfxModeParam}))
        updateSfxMode();
    else if (is ({enhanceParam}))
        updateEnhanceBypass();
}

//==============================================================================
void KeloProAudioProcessor::updateModuleRouting()
{
    if (dynamicsGraph == nullptr || toneGraph == nullptr || spaceGraph == nullptr || sfxGraph == nullptr || dispatchTargets == nullptr)
        return;

    const auto solo = choiceIndex (soloParam);
    switchWrite (dispatchTargets->dynamicsBypass, !isOn (dynEnableParam) || solo >= soloTone);
    updateDeEsserBypass();
    switchWrite (dispatchTargets->toneBypass, !isOn (toneEnableParam) || (solo != soloNone && solo != soloTone));
    eqChangeBroadcaster.sendChangeMessage();
    switchWrite (dispatchTargets->spaceMute, !isOn (spaceEnableParam) || (solo != soloNone && solo != soloSpace));
    switchWrite (dispatchTargets->sfxBypass, !isOn (sfxEnableParam) || (solo != soloNone && solo != soloSfx));
    updateToneFilterRouting();
}

void KeloProAudioProcessor::updateDeEsserBypass()
{
    if (deEsserGraph == nullptr || dispatchTargets == nullptr)
        return;

    const auto solo = choiceIndex (soloParam);
    const auto running = isOn (dynEnableParam) && (solo == soloNone || solo == soloDynamics);
    switchWrite (dispatchTargets->deEsserBypass, !running || plain (deesserAmountParam) < autoBypassThreshold);
}

void KeloProAudioProcessor::updateGains()
{
    if (dynamicsTrim == nullptr || toneTrim == nullptr || spaceTrim == nullptr || sfxTrim == nullptr || dispatchTargets == nullptr)
        return;

    auto& t = *dispatchTargets;
    valueWrite (t.inputGain, plain (inputGainParam));
    valueWrite (t.outputGain, plain (outputGainParam));
    valueWrite (t.dynamicsTrim, trimFactor (plain (dynTrimParam)));
    valueWrite (t.toneTrim, trimFactor (plain (toneTrimParam)));
    valueWrite (t.spaceTrim, trimFactor (plain (spaceTrimParam)));
    valueWrite (t.sfxTrim, trimFactor (plain (sfxTrimParam)));
}

void KeloProAudioProcessor::updateDynamicsMode()
{
    loadBackgroundPresetForMode (dynamicsModule, dynModeParam);
    updateCompressorBypass();

    extraLatencySamples = computeLookaheadLatency();
    updateLatency();
}

void KeloProAudioProcessor::updateCompressorBypass()
{
    if (compressorGraph == nullptr || dispatchTargets == nullptr)
        return;

    switchWrite (dispatchTargets->compressorBypass, plain (dynCompParam) < autoBypassThreshold);
}

int KeloProAudioProcessor::computeLookaheadLatency() const
{
    return computeLookaheadLatency (getSampleRate());
}

int KeloProAudioProcessor::computeLookaheadLatency (double sampleRate) const
{
    if (dispatchTargets == nullptr)
        return 0;

    float sumMs = 0.0f;
    for (auto* time : dispatchTargets->lookaheadTimes)
        sumMs += plain (time);

    const auto samples = ((double) sumMs / 1000.0) * sampleRate;
    if (!std::isfinite (samples))
        return 0;
    return (int) std::nearbyint (juce::jlimit (0.0, 1.0e9, samples));
}

//==============================================================================
void KeloProAudioProcessor::updateToneMode()
{
    loadBackgroundPresetForMode (toneModule, toneModeParam);
    eqChangeBroadcaster.sendChangeMessage();
    updateToneFilterRouting();
}

void KeloProAudioProcessor::updateToneFilters (int changedParameterIndex)
{
    if (toneLpfParam == nullptr || toneHpfParam == nullptr || dispatchTargets == nullptr)
        return;

    const auto hpfMoved = changedParameterIndex == toneHpfParam->getParameterIndex();
    const auto lpfMoved = changedParameterIndex == toneLpfParam->getParameterIndex();
    if (!hpfMoved && !lpfMoved)
        return;

    const auto& t = *dispatchTargets;
    if (t.tonePreLPFCutoff == nullptr)
        return;

    const auto lpfNorm = t.lpfMapperTarget != nullptr ? toneLPFParamMapper->mapValue (plain (toneLpfParam), *t.lpfMapperTarget) : 0.0f;
    const auto hpfNorm = t.hpfMapperTarget != nullptr ? toneHPFParamMapper->mapValue (plain (toneHpfParam), *t.hpfMapperTarget) : 0.0f;

    const auto lpfHz = t.tonePreLPFCutoff->convertFrom0to1 (lpfNorm);
    const auto hpfHz = t.tonePreLPFCutoff->convertFrom0to1 (hpfNorm);

    if (std::log2 (lpfHz) - std::log2 (hpfHz) >= minimumFilterSeparationOctaves)
        return;

    if (hpfMoved)
    {
        const auto target = std::exp2 (std::log2 (hpfHz) + pushedFilterSeparationOctaves);
        const auto control = t.lpfMapperTarget != nullptr ? toneLPFParamMapper->controlValueForTarget (*t.lpfMapperTarget, target) : 0.0f;
        valueWrite (toneLpfParam, control);
    }
    else
    {
        const auto target = std::exp2 (std::log2 (lpfHz) - pushedFilterSeparationOctaves);
        const auto control = t.hpfMapperTarget != nullptr ? toneHPFParamMapper->controlValueForTarget (*t.hpfMapperTarget, target) : 0.0f;
        valueWrite (toneHpfParam, control);
    }
}

void KeloProAudioProcessor::updateToneFilterRouting()
{
    if (dispatchTargets == nullptr)
        return;

    const auto& t = *dispatchTargets;
    const auto solo = choiceIndex (soloParam);
    const auto toneOff = !isOn (toneEnableParam) || (solo != soloNone && solo != soloTone);
    const auto position = choiceIndex (toneLpfHpfPositionParam);
    constexpr int nowhere = -1;

    const auto hpf = plain (toneHpfParam);
    const auto hpfPlace = (hpf < autoBypassThreshold || toneOff) ? nowhere : position;
    switchWrite (t.tonePreHPFBypass, hpfPlace != 0);
    switchWrite (t.tonePostHPFBypass, hpfPlace != 1);
    switchWrite (t.tonePreHPFDisplay, hpf >= autoBypassThreshold);

    const auto lpf = plain (toneLpfParam);
    const auto lpfPlace = (lpf > lowPassOpenThreshold || toneOff) ? nowhere : position;
    switchWrite (t.tonePreLPFBypass, lpfPlace != 0);
    switchWrite (t.tonePostLPFBypass, lpfPlace != 1);
    switchWrite (t.tonePreLPFDisplay, lpf <= lowPassOpenThreshold);
}

void KeloProAudioProcessor::updateAirMode()
{
    switch (choiceIndex (airModeParam))
    {
        case 0:
            loadBackgroundPreset ("KeloPro_AirSlider_Modern");
            break;
        case 1:
            loadBackgroundPreset ("KeloPro_AirSlider_Vintage");
            break;
        default:
            break;
    }
}

//==============================================================================
void KeloProAudioProcessor::updateSpaceMode()
{
    loadBackgroundPresetForMode (spaceModule, spaceModeParam);
}

void KeloProAudioProcessor::updateSpacePosition()
{
    if (dispatchTargets == nullptr)
        return;

    const auto post = isOn (spacePostParam);
    valueWrite (dispatchTargets->spacePreRoute, post ? 0.0f : 1.0f);
    valueWrite (dispatchTargets->spacePostRoute, post ? 1.0f : 0.0f);
}

void KeloProAudioProcessor::updateSpaceParameters()
{
    if (reverbLevel == nullptr || dispatchTargets == nullptr)
        return;

    const auto& t = *dispatchTargets;
    switchWrite (t.reverbDuckBypass, plain (reverbDuckParam) < autoBypassThreshold);
    switchWrite (t.delayDuckBypass, plain (delayDuckParam) < autoBypassThreshold);

    const auto rate = choiceIndex (delayRateParam);
    valueWrite (t.delayTime, juce::isPositiveAndBelow (rate, delayRateLengths.size()) ? delayRateLengths[rate] : 0.0f);

    float rightGain = 1.0f;
    switch (choiceIndex (delayModeParam))
    {
        case 1:
            switchWrite (t.delayPingPong, true);
            rightGain = pingPongRightGain;
            break;
        case 0:
            switchWrite (t.delayPingPong, false);
            break;
        default:
            return;
    }
    valueWrite (t.delayRightGain, rightGain);
}

//==============================================================================
void KeloProAudioProcessor::updateSfxMode()
{
    loadBackgroundPresetForMode (sfxModule, sfxModeParam);
    updateEnhanceBypass();
}

void KeloProAudioProcessor::updateEnhanceBypass()
{
    if (dispatchTargets == nullptr)
        return;

    switchWrite (dispatchTargets->multibandBypass, plain (enhanceParam) < autoBypassThreshold);
}
