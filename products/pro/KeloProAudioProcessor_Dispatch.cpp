/*
 * Turns parameter changes into updates of the modules, routes and gains. A change enters at
 * parameterValueChanged and goes to dispatch, which finds the matching update method by parameter
 * index; buildGraph calls the same methods to set the initial state. Mode changes run before the
 * processing lock is taken, the other changes under it. Work that belongs on the message thread is
 * raised as a flag elsewhere and done later in runMessageThreadWork.
 */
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

//==============================================================================
void KeloProAudioProcessor::cacheDispatchTargets()
{
    // Filled completely before it is moved into the member, so dispatchTargets is either null or
    // ready to use. It has to run once the gain nodes exist and before buildGraph's first updates,
    // some of which return early while it is null.
    auto t = std::make_unique<DispatchTargets>();

    t->inputGain = inputGain->findParameter (zufx::Gain::gainId);
    t->outputGain = outputGain->findParameter (zufx::Gain::gainId);
    t->spacePreRoute = spacePreRoute->findParameter (zufx::Gain::gainId);
    t->spacePostRoute = spacePostRoute->findParameter (zufx::Gain::gainId);

    dispatchTargets = std::move (t);
}

//==============================================================================
void KeloProAudioProcessor::parameterValueChanged (int parameterIndex, float)
{
    // The reverb reacts at once only on the message thread. There a Space mode
    // change prepares the new response and readies the engines before the lock
    // and, after it, starts any it did not foresee, releases the idle ones and
    // frees the old response; under the lock the engines only swap.
    const auto spaceModeChange = space.getGraph() != nullptr && spaceModeParam != nullptr && parameterIndex == spaceModeParam->getParameterIndex() && juce::MessageManager::existsAndIsCurrentThread();
    if (spaceModeChange)
        space.beginModeChange();

    dispatch (parameterIndex);
    if (spaceModeChange)
        space.endModeChange();
}

void KeloProAudioProcessor::dispatch (int parameterIndex)
{
    // Matches by index and skips null pointers, so a parameter that was not created simply never
    // matches.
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

    // From here on the update methods rely on this lock being held. An index that fits none of the
    // groups changes nothing.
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
        // Gets the index for a change of position too, not only for the two knobs.
        toneFilters.knobMoved (parameterIndex);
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
    // Solo can only silence: it never starts a module whose own enable is off. With solo on Tone,
    // Dynamics stops even if enabled, and Tone runs only if it is enabled.
    const auto solo = choiceIndex (soloParam);
    return isOn (enable) && (solo == soloNone || solo == soloValue);
}

// Goes through all the modules whichever parameter changed, because one solo change can stop some
// and start others.
void KeloProAudioProcessor::updateModuleRouting()
{
    // A change that arrives this early is not lost: buildGraph calls this again after caching the
    // targets.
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

// A change to one gain refreshes them all; setIfDiffers spares the input and output gains a write
// when their value is unchanged.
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
    // The preset goes first, because the latency below is read from the state it leaves behind.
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
        // The new mode is already in force here; only the reported latency follows later, from
        // runMessageThreadWork.
        messageThreadWork.raise (updateLookaheadLatency);
    }
}

int KeloProAudioProcessor::computeLookaheadLatency() const
{
    return computeLookaheadLatency (getPreparedSampleRate());
}

// Takes the rate as an argument because the look-ahead is set in milliseconds: 5 ms is 240 samples
// at 48 kHz but 480 at 96 kHz.
int KeloProAudioProcessor::computeLookaheadLatency (double sampleRate) const
{
    return dynamics.lookaheadLatency (sampleRate);
}

//==============================================================================
void KeloProAudioProcessor::updateToneMode()
{
    tone.updateMode();
    sendEqChangeMessage();
    // dispatch returns for a mode change before taking this lock, so the routing takes it here,
    // after the preset has been loaded without it.
    const juce::ScopedLock sl (processingLock);
    updateToneFilterRouting();
}

void KeloProAudioProcessor::updateToneFilterRouting()
{
    // Each position has its own filter nodes in the main chain, and this picks the pair in use.
    // Choice 0 puts the high-pass ahead of Dynamics and the low-pass between the de-esser and Sfx;
    // any other choice puts both after Sfx.
    toneFilters.updateRouting (isModuleRunning (toneEnableParam, soloTone),
                               choiceIndex (toneLpfHpfPositionParam) == 0 ? ToneHeadFilters::beforeModules : ToneHeadFilters::afterModules);
}

//==============================================================================
void KeloProAudioProcessor::sendEqChangeMessage()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        eqChangeBroadcaster.sendChangeMessage();
    else
        messageThreadWork.raise (sendEqChange);
}

// The argument is a bit mask that can carry both jobs at once, so each bit is tested on its own.
void KeloProAudioProcessor::runMessageThreadWork (std::uint32_t work)
{
    if ((work & sendEqChange) != 0)
        eqChangeBroadcaster.sendChangeMessage();

    if ((work & updateLookaheadLatency) != 0)
    {
        // Computed now rather than handed over with the flag, so it fits the mode in force when
        // this runs.
        extraLatencySamples = computeLookaheadLatency();
        updateLatency();
    }
}

//==============================================================================
void KeloProAudioProcessor::updateSpaceMode()
{
    // For a change on the message thread this runs between beginModeChange and endModeChange; on
    // other threads and from buildGraph it runs without them.
    space.updateMode();
}

void KeloProAudioProcessor::updateSpacePosition()
{
    if (dispatchTargets == nullptr)
        return;

    // Space feeds one of two points: Sfx's input, or the chain behind Sfx. With post on,
    // spacePreRoute gets 0 and spacePostRoute 1. The writes are a pair, and from dispatch the
    // processing lock covers both.
    const auto post = isOn (spacePostParam);
    zufx::setIfDiffers (dispatchTargets->spacePreRoute, post ? 0.0f : 1.0f);
    zufx::setIfDiffers (dispatchTargets->spacePostRoute, post ? 1.0f : 0.0f);
}

//==============================================================================
void KeloProAudioProcessor::updateSfxMode()
{
    // No latency or routing update has to follow here, unlike for Dynamics and Tone.
    sfx.updateMode();
}
