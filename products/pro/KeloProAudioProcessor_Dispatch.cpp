#include "KeloProAudioProcessor.h"
#include "KeloProDispatchTargets.h"

#include "convolution/Convolution2.h"
#include "dsp/Gain.h"
#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "dsp/ParamMapper.h"
#include "dsp/ParameterWrites.h"
#include "products/modules/ParameterReads.h"

#include <cmath>

namespace
{
constexpr float lowPassOpenThreshold = 0.99f;
constexpr float minimumFilterSeparationOctaves = 0.49f;
constexpr float pushedFilterSeparationOctaves = 0.5f;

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

    t->inputGain = inputGain->findParameter (zufx::Gain::gainId);
    t->outputGain = outputGain->findParameter (zufx::Gain::gainId);
    t->spacePreRoute = spacePreRoute->findParameter (zufx::Gain::gainId);
    t->spacePostRoute = spacePostRoute->findParameter (zufx::Gain::gainId);

    t->tonePreHPFBypass = tonePreHPF->findParameter (zufx::IIRFilter::bypassId);
    t->tonePreHPFDisplay = tonePreHPF->findParameter (zufx::IIRFilter::displayId);
    t->tonePostHPFBypass = tonePostHPF->findParameter (zufx::IIRFilter::bypassId);
    t->tonePreLPFBypass = tonePreLPF->findParameter (zufx::IIRFilter::bypassId);
    t->tonePreLPFDisplay = tonePreLPF->findParameter (zufx::IIRFilter::displayId);
    t->tonePostLPFBypass = tonePostLPF->findParameter (zufx::IIRFilter::bypassId);
    t->tonePreLPFCutoff = tonePreLPF->findParameter (zufx::IIRFilter::cutoffId);
    t->lpfMapperTarget = findMapperTarget (toneLPFParamMapper, tonePreLPF, t->tonePreLPFCutoff);
    t->hpfMapperTarget = findMapperTarget (toneHPFParamMapper, tonePreHPF, tonePreHPF->findParameter (zufx::IIRFilter::cutoffId));

    dispatchTargets = std::move (t);
}

//==============================================================================
void KeloProAudioProcessor::parameterValueChanged (int parameterIndex, float)
{
    // The reverb reacts at once only on the message thread. There a Space mode
    // change prepares the new response and readies the engines before the lock
    // and, after it, starts any it did not foresee, releases the idle ones and
    // frees the old response; under the lock the engines only swap.
    const auto spaceModeChange = space.convolutionReverb != nullptr && spaceModeParam != nullptr && parameterIndex == spaceModeParam->getParameterIndex() && juce::MessageManager::existsAndIsCurrentThread();
    if (spaceModeChange)
        space.beginModeChange();

    dispatch (parameterIndex);
    if (spaceModeChange)
        space.endModeChange();
}

void KeloProAudioProcessor::dispatch (int parameterIndex)
{
    auto is = [parameterIndex] (std::initializer_list<const juce::AudioProcessorParameter*> parameters)
    {
        for (auto* p : parameters)
            if (p != nullptr && p->getParameterIndex() == parameterIndex)
                return true;
        return false;
    };

    // A mode's preset is many writes to the module's own nodes, each of which
    // guards itself, as it does for the mappers' writes; under the processing
    // lock the audio thread would wait for all their filter designs and resets.
    if (is ({dynModeParam}))
        return updateDynamicsMode();
    if (is ({toneModeParam}))
        return updateToneMode();
    if (is ({spaceModeParam}))
        return updateSpaceMode();
    if (is ({sfxModeParam}))
        return updateSfxMode();

    const juce::ScopedLock sl (processingLock);

    if (is ({globalEnableParameter, soloParam, dynEnableParam, toneEnableParam, spaceEnableParam, sfxEnableParam}))
        updateModuleRouting();
    else if (is ({inputGainParam, outputGainParam, dynTrimParam, toneTrimParam, spaceTrimParam, sfxTrimParam}))
        updateGains();
    else if (is ({dynCompParam}))
        dynamics.updateCompressorBypass();
    else if (is ({deesserAmountParam}))
        updateDeEsserBypass();
    else if (is ({toneLowParam, toneMidParam, toneHighParam}))
        sendEqChangeMessage();
    else if (is ({toneHpfParam, toneLpfParam, toneLpfHpfPositionParam}))
    {
        updateToneFilters (parameterIndex);
        updateToneFilterRouting();
    }
    else if (is ({airModeParam}))
        tone.updateAirMode();
    else if (is ({spacePostParam}))
        updateSpacePosition();
    else if (is ({reverbDuckParam, delayRateParam, delayModeParam, delayDuckParam}))
        space.updateParameters();
    else if (is ({enhanceParam}))
        sfx.updateEnhanceBypass();
}

//==============================================================================
bool KeloProAudioProcessor::isModuleRunning (juce::AudioParameterBool* enable, int soloValue) const
{
    const auto solo = choiceIndex (soloParam);
    return isOn (enable) && (solo == soloNone || solo == soloValue);
}

void KeloProAudioProcessor::updateModuleRouting()
{
    if (dispatchTargets == nullptr)
        return;

    dynamics.updateBypass (isModuleRunning (dynEnableParam, soloDynamics));
    updateDeEsserBypass();
    tone.updateBypass (isModuleRunning (toneEnableParam, soloTone));
    sendEqChangeMessage();
    space.updateBypass (isModuleRunning (spaceEnableParam, soloSpace));
    sfx.updateBypass (isModuleRunning (sfxEnableParam, soloSfx));
    updateToneFilterRouting();
}

void KeloProAudioProcessor::updateDeEsserBypass()
{
    // The de-esser runs with Dynamics.
    deEsser.updateBypass (isModuleRunning (dynEnableParam, soloDynamics));
}

void KeloProAudioProcessor::updateGains()
{
    if (dispatchTargets == nullptr)
        return;

    zufx::setIfDiffers (dispatchTargets->inputGain, plainValue (inputGainParam));
    zufx::setIfDiffers (dispatchTargets->outputGain, plainValue (outputGainParam));
    dynamics.updateTrim();
    tone.updateTrim();
    space.updateTrim();
    sfx.updateTrim();
}

void KeloProAudioProcessor::updateDynamicsMode()
{
    dynamics.updateMode();

    // The latency walk allocates: off the message thread it follows there. It
    // takes each graph's lock in turn, as prepareToPlay does; under the
    // processing lock the audio thread would wait for the whole walk.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        extraLatencySamples = computeLookaheadLatency();
        updateLatency();
    }
    else
    {
        messageThreadWork.raise (updateLookaheadLatency);
    }
}

int KeloProAudioProcessor::computeLookaheadLatency() const
{
    return computeLookaheadLatency (getSampleRate());
}

int KeloProAudioProcessor::computeLookaheadLatency (double sampleRate) const
{
    return dynamics.lookaheadLatency (sampleRate);
}

//==============================================================================
void KeloProAudioProcessor::updateToneMode()
{
    tone.updateMode();
    sendEqChangeMessage();
    const juce::ScopedLock sl (processingLock);
    updateToneFilterRouting();
}

float KeloProAudioProcessor::cutoffKnobValue (const juce::AudioParameterFloat* knob, const std::atomic<float>& pushed) noexcept
{
    const auto value = pushed.load();
    return (knob != nullptr && !std::isnan (value)) ? knob->convertFrom0to1 (value) : plainValue (knob);
}

void KeloProAudioProcessor::updateToneFilters (int changedParameterIndex)
{
    if (toneLpfParam == nullptr || toneHpfParam == nullptr || dispatchTargets == nullptr)
        return;

    const auto hpfMoved = changedParameterIndex == toneHpfParam->getParameterIndex();
    const auto lpfMoved = changedParameterIndex == toneLpfParam->getParameterIndex();
    if (!hpfMoved && !lpfMoved)
        return;

    // A knob that moves itself drops what was pushed onto it.
    (hpfMoved ? pushedHpf : pushedLpf).store (std::numeric_limits<float>::quiet_NaN());

    const auto& t = *dispatchTargets;
    if (t.tonePreLPFCutoff == nullptr)
        return;

    const auto lpfNorm = t.lpfMapperTarget != nullptr ? toneLPFParamMapper->mapValue (cutoffKnobValue (toneLpfParam, pushedLpf), *t.lpfMapperTarget) : 0.0f;
    const auto hpfNorm = t.hpfMapperTarget != nullptr ? toneHPFParamMapper->mapValue (cutoffKnobValue (toneHpfParam, pushedHpf), *t.hpfMapperTarget) : 0.0f;

    const auto lpfHz = t.tonePreLPFCutoff->convertFrom0to1 (lpfNorm);
    const auto hpfHz = t.tonePreLPFCutoff->convertFrom0to1 (hpfNorm);

    if (std::log2 (lpfHz) - std::log2 (hpfHz) >= minimumFilterSeparationOctaves)
        return;

    // The other knob's filters take the separated cut-off now; the knob follows
    // on the message thread (the value it will hold, so both agree).
    auto push = [this] (juce::AudioParameterFloat& knob, zufx::ParamMapper& mapper, std::atomic<float>& pushed, float control)
    {
        const auto& range = knob.getNormalisableRange();
        const auto normalised = knob.convertTo0to1 (juce::jlimit (range.start, range.end, control));
        if (zufx::approximatelyEqual (normalised, static_cast<juce::AudioProcessorParameter&> (knob).getValue()) && std::isnan (pushed.load()))
            return;

        mapper.mapControlValue (knob.convertFrom0to1 (normalised));
        pushed.store (normalised);
        messageThreadWork.raise (writePushedCutoffs);
    };

    if (hpfMoved)
    {
        const auto target = std::exp2 (std::log2 (hpfHz) + pushedFilterSeparationOctaves);
        const auto control = t.lpfMapperTarget != nullptr ? toneLPFParamMapper->controlValueForTarget (*t.lpfMapperTarget, target) : 0.0f;
        push (*toneLpfParam, *toneLPFParamMapper, pushedLpf, control);
    }
    else
    {
        const auto target = std::exp2 (std::log2 (lpfHz) - pushedFilterSeparationOctaves);
        const auto control = t.hpfMapperTarget != nullptr ? toneHPFParamMapper->controlValueForTarget (*t.hpfMapperTarget, target) : 0.0f;
        push (*toneHpfParam, *toneHPFParamMapper, pushedHpf, control);
    }
}

void KeloProAudioProcessor::updateToneFilterRouting()
{
    if (dispatchTargets == nullptr)
        return;

    const auto& t = *dispatchTargets;
    const auto toneOff = !isModuleRunning (toneEnableParam, soloTone);
    const auto position = choiceIndex (toneLpfHpfPositionParam);
    constexpr int nowhere = -1;

    const auto hpf = cutoffKnobValue (toneHpfParam, pushedHpf);
    const auto hpfPlace = (hpf < autoBypassThreshold || toneOff) ? nowhere : position;
    zufx::switchIfDiffers (t.tonePreHPFBypass, hpfPlace != 0);
    zufx::switchIfDiffers (t.tonePostHPFBypass, hpfPlace != 1);
    zufx::switchIfDiffers (t.tonePreHPFDisplay, hpf >= autoBypassThreshold);

    const auto lpf = cutoffKnobValue (toneLpfParam, pushedLpf);
    const auto lpfPlace = (lpf > lowPassOpenThreshold || toneOff) ? nowhere : position;
    zufx::switchIfDiffers (t.tonePreLPFBypass, lpfPlace != 0);
    zufx::switchIfDiffers (t.tonePostLPFBypass, lpfPlace != 1);
    zufx::switchIfDiffers (t.tonePreLPFDisplay, lpf <= lowPassOpenThreshold);
}

//==============================================================================
void KeloProAudioProcessor::sendEqChangeMessage()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        eqChangeBroadcaster.sendChangeMessage();
    else
        messageThreadWork.raise (sendEqChange);
}

void KeloProAudioProcessor::runMessageThreadWork (std::uint32_t work)
{
    if ((work & writePushedCutoffs) != 0)
    {
        // Written outside the processing lock and every notification. The pushed
        // value is dropped only if no dispatch replaced it meanwhile.
        for (auto [knob, pushed] : {std::pair{toneLpfParam, &pushedLpf}, std::pair{toneHpfParam, &pushedHpf}})
        {
            auto value = pushed->load();
            if (knob == nullptr || std::isnan (value))
                continue;
            zufx::setIfDiffers (knob, knob->convertFrom0to1 (value));
            pushed->compare_exchange_strong (value, std::numeric_limits<float>::quiet_NaN());
        }
    }

    if ((work & sendEqChange) != 0)
        eqChangeBroadcaster.sendChangeMessage();

    if ((work & updateLookaheadLatency) != 0)
    {
        extraLatencySamples = computeLookaheadLatency();
        updateLatency();
    }
}

//==============================================================================
void KeloProAudioProcessor::updateSpaceMode()
{
    space.updateMode();
}

void KeloProAudioProcessor::updateSpacePosition()
{
    if (dispatchTargets == nullptr)
        return;

    const auto post = isOn (spacePostParam);
    zufx::setIfDiffers (dispatchTargets->spacePreRoute, post ? 0.0f : 1.0f);
    zufx::setIfDiffers (dispatchTargets->spacePostRoute, post ? 1.0f : 0.0f);
}

//==============================================================================
void KeloProAudioProcessor::updateSfxMode()
{
    sfx.updateMode();
}
