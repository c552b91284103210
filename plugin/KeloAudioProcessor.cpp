#include "plugin/KeloAudioProcessor.h"

#include "plugin/MessageThreadSleep.h"

#include "dsp/CallAsyncSafe.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/ParameterWrites.h"
#include "dsp/VectorOps.h"
#include "plugin/PresetManager.h"
#include "plugin/ResourceTable.h"
#include "plugin/StateChunk.h"

#include <cmath>
#include <memory>

namespace
{
// Samples above maximumSampleMagnitude, or not a number, are insane. Both loops
// are written so that NaN fails the test too, and without branches, so that they
// vectorise; the copy may be in place.
KELO_VECTOR_CLONES bool anyInsane (const float* samples, int numSamples) noexcept
{
    int insane = 0;
    for (int i = 0; i < numSamples; ++i)
        insane |= !(std::abs (samples[i]) <= KeloAudioProcessor::maximumSampleMagnitude);
    return insane != 0;
}

KELO_VECTOR_CLONES void copyZeroingInsane (float* destination, const float* source, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] = std::abs (source[i]) <= KeloAudioProcessor::maximumSampleMagnitude ? source[i] : 0.0f;
}

/** The channel with those samples zeroed; read first, as a block needs writing
    (and its clear flag dropping) only when something is wrong. */
void sanitise (juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    if (anyInsane (buffer.getReadPointer (channel), numSamples))
    {
        auto* samples = buffer.getWritePointer (channel);
        copyZeroingInsane (samples, samples, numSamples);
    }
}

/** Every processor under node that uses the position: the others (a graph
    among them) only hand it on to their children, so the blocks skip their
    walks and locks and ask the users directly. */
void addPositionReceivers (zufx::Processor& node, juce::Array<zufx::Processor*>& receivers)
{
    if (node.takesPositionInfo())
    {
        receivers.add (&node);
        return;
    }
    for (auto* child : node.getChildren())
        addPositionReceivers (*child, receivers);
}

/** Made on the message thread right after the module's desktop and deleted with it
    at shutdown: a further instance sees from its own thread that the desktop is
    there, and skips the wait for the message thread that asking for it would take. */
struct DesktopMade : private juce::DeletedAtShutdown
{
    ~DesktopMade() override { clearSingletonInstance(); }

    static void makeBoth()
    {
        juce::Desktop::getInstance();
        getInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DesktopMade)
};
JUCE_IMPLEMENT_SINGLETON (DesktopMade)

/** Makes the module's desktop now, while nothing plays. Making it asks the window
    system for the theme and the display scale, and where no settings service
    answers JUCE forks gsettings or dconf for them: a fork of the whole host
    process, whose copy-on-write faults stall every audio thread for tens of
    periods if it waits for the editor's first opening. Only under a host (the
    desktop is the module's, made once). It is made on the message thread, as the
    desktop wants, and waited for: made later, it could fall in playback. The wait
    is bounded, as a host may build the plug-in on one thread while its message
    thread waits for it. */
void makeDesktopAhead (juce::AudioProcessor::WrapperType wrapperType)
{
    if (wrapperType == juce::AudioProcessor::wrapperType_Undefined || DesktopMade::getInstanceWithoutCreating() != nullptr)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        DesktopMade::makeBoth();
        return;
    }
    auto made = std::make_shared<juce::WaitableEvent>();
    if (juce::MessageManager::callAsync ([made]
                                         {
                                             DesktopMade::makeBoth();
                                             made->signal(); }))
        made->wait (2000);
}

} // namespace

//==============================================================================
KeloAudioProcessor::KeloAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , hostType (juce::PluginHostType().type)
{
    // Made here, once, so that no two threads race to create it on their first post.
    kelo::createWeakReferenceHolder (this);
    makeDesktopAhead (wrapperType);
}

KeloAudioProcessor::~KeloAudioProcessor()
{
    {
        const juce::ScopedLock sl (processingLock);
        stopTimer();
    }

    masterReference.clear();
    static_cast<juce::AudioProcessor&> (mainGraph).removeListener (this);
    presetManager.reset();
    queuedStateChanges.clear();
    workBuffer.setSize (0, 0);
    backgroundPresets.clear();
    valueTreeState.reset();
}

//==============================================================================
const juce::String KeloAudioProcessor::getName() const
{
    return juce::String (juce::CharPointer_UTF8 (KeloDeliverable::name));
}

juce::AudioProcessorParameter* KeloAudioProcessor::getBypassParameter() const
{
    return hostBypassParameter;
}

bool KeloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo() && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

//==============================================================================
void KeloAudioProcessor::init()
{
    // A host makes the plug-in on a thread of its own while the plug-in's message
    // thread already runs the inner graphs' updates and the timers: the whole
    // start, parameters and value tree included, happens while that thread waits.
    std::optional<juce::MessageManagerLock> messageManagerLock;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        messageManagerLock.emplace();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto globalEnable = std::make_unique<zufx::ToggleParameter> (juce::ParameterID{globalEnableId, 1}, globalEnableName, true);
    globalEnableParameter = globalEnable.get();
    layout.add (std::move (globalEnable));

    createParameters (layout);

    valueTreeState.reset();
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, juce::Identifier (valueTreeType), std::move (layout));

    // The host's bypass comes after every product parameter and stays outside the value tree.
    if (hostBypassParameter == nullptr)
    {
        auto hostBypass = std::make_unique<zufx::ToggleParameter> (juce::ParameterID{hostBypassId, 1}, hostBypassName, false);
        hostBypassParameter = hostBypass.get();
        addParameter (hostBypass.release());
    }

    loadBackgroundPresets();

    static_cast<juce::AudioProcessor&> (mainGraph).addListener (this);
    buildGraph();

    mainGraph.setRootProcessor (this, false);
    for (auto* child : mainGraph.getChildren())
        child->setRootProcessor (this, true);
    positionReceivers.clearQuick();
    addPositionReceivers (mainGraph, positionReceivers);

    graphBuilt();
    updateLatency();
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    for (auto* parameter : getParameters())
        if (parameter != hostBypassParameter)
            parameter->addListener (this);

    presetManager.reset();
    presetManager = std::make_unique<PresetManager> (*this);

    startTimer (timerIntervalMs);
}

//==============================================================================
void KeloAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (!(std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 44100.0;
    samplesPerBlock = std::max (0, samplesPerBlock);
    preparedSampleRate.store (sampleRate);

    // Everything the message thread would otherwise do after this returns is done
    // before: the first block plays what the state says. Nothing is left to a
    // later call: "ready" comes from the timer's ticks.
    start.runPrepareWork ([this, sampleRate, samplesPerBlock]
                          { prepareGraph (sampleRate, samplesPerBlock); });
}

void KeloAudioProcessor::prepareGraph (double sampleRate, int samplesPerBlock)
{
    // Work that parameter changes made on other threads left for the message
    // thread (a reverb's new response, say) is done first, so that the graph is
    // prepared with it.
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread)
        zufx::MessageThreadFlags::runRaisedWork();

    // Changes queued for a fade that never ran (nothing played since) are made
    // now, before the first block, rather than behind a fade from silence.
    juce::Array<std::function<void()>> changes;
    if (onMessageThread)
    {
        const juce::ScopedLock sl (processingLock);
        changes.swapWith (queuedStateChanges);
        if (fadeState.load() != Idle)
            fadeState.store (Idle);
    }
    for (auto& change : changes)
        change();

    {
        const juce::ScopedLock sl (processingLock);

        fadeGain.reset ((int) std::floor (fadeSeconds * sampleRate));
        if (!queuedStateChanges.isEmpty())
        {
            fadeGain.setCurrentAndTargetValue (0.0f);
            callAsyncSafe (this, [] (KeloAudioProcessor* p)
                           { p->applyQueuedStateChanges(); });
        }
        else
        {
            fadeGain.setCurrentAndTargetValue (1.0f);
        }

        workBuffer.setSize (2, samplesPerBlock, false, false, true);

        // The graph's bypass as the first block will want it, then prepared: its
        // reset puts every ramp of the tree where its switch says, so the first
        // block plays the settings rather than a cross-fade from the input.
        if (mainGraph.getBypassParameter()->get() != shouldBypassGraph())
            setGraphBypass (shouldBypassGraph());
        start.prepare (sampleRate, samplesPerBlock);
    }

    updateLatency();
}

void KeloAudioProcessor::releaseResources()
{
    if (hostType == juce::PluginHostType::FruityLoops)
        return;

    const juce::ScopedLock sl (processingLock);
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    mainGraph.releaseResources();
}

void KeloAudioProcessor::reset()
{
    const juce::ScopedLock sl (processingLock);
    mainGraph.reset();
}

void KeloAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    if (hostType == juce::PluginHostType::AdobeAudition)
        isNonRealtime = true;

    // Hosts call this before every block. Walking the graph takes each inner
    // graph's lock, which a message-thread edit may hold, and writes every node:
    // only a change is passed on.
    if (isNonRealtime == juce::AudioProcessor::isNonRealtime())
        return;
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    mainGraph.setNonRealtime (isNonRealtime);
}

void KeloAudioProcessor::timerCallback()
{
    kelo::letMessageThreadSleep();

    if (start.tick (isNonRealtime()))
        reportPendingLatency();
}

//==============================================================================
void KeloAudioProcessor::setParameterAndNotify (juce::AudioProcessorParameter& parameter, float value)
{
    zufx::setAndNotify (parameter, value);
}

void KeloAudioProcessor::setGraphBypass (bool shouldBypass)
{
    setParameterAndNotify (*mainGraph.getBypassParameter(), shouldBypass ? 1.0f : 0.0f);
}

bool KeloAudioProcessor::shouldBypassGraph() const noexcept
{
    return (hostBypassParameter != nullptr && hostBypassParameter->get()) || (globalEnableParameter != nullptr && !globalEnableParameter->get());
}

void KeloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Offline, a block plays nothing before the work its instance handed to
    // the message thread (a reverb's new response); in real time it plays on.
    if (juce::AudioProcessor::isNonRealtime())
        start.awaitHandedOverWork();

    // Our own bypass parameter means the wrappers never call processBlockBypassed.
    if (hostBypassParameter != nullptr && hostBypassParameter->get())
    {
        processBlockBypassed (buffer, midi);
        return;
    }

    const auto enabled = globalEnableParameter == nullptr || globalEnableParameter->get();
    const auto graphBypassed = mainGraph.getBypassParameter()->get();
    if (enabled == graphBypassed)
        setGraphBypass (!enabled);

    processBlockInternal (buffer, midi);
}

void KeloAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (!mainGraph.getBypassParameter()->get())
        setGraphBypass (true);

    processBlockInternal (buffer, midi);
}

void KeloAudioProcessor::processBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    if (fadeState.load() == Silent)
    {
        buffer.clear();
        return;
    }

    const juce::ScopedLock sl (processingLock);
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numHostChannels = buffer.getNumChannels();
    const auto* inputBus = getBus (true, 0);
    const auto* outputBus = getBus (false, 0);
    const auto numInputs = std::min (inputBus != nullptr ? inputBus->getNumberOfChannels() : 0, numHostChannels);
    const auto numOutputs = std::min (outputBus != nullptr ? outputBus->getNumberOfChannels() : 0, numHostChannels);

    const auto stalled = start.beginBlock();

    // Only asked for when a node takes it: a wrapper builds the position afresh for each call.
    if (!positionReceivers.isEmpty())
        if (auto* playHead = getPlayHead())
            if (const auto position = playHead->getPosition())
                for (auto* receiver : positionReceivers)
                    receiver->setPositionInfo (*position);

    // An input bus without channels counts as silence (the layout check refuses it,
    // but a host may process with it anyway).
    const auto inputIsSilent = numInputs < 1 || buffer.hasBeenCleared();

    // A stereo buffer in and out is played where it lies; any other layout goes
    // through the two-channel work buffer (a mono input feeds both channels).
    // Either way the graph sees the input sanitised.
    const auto inPlace = numHostChannels == 2 && numInputs == 2 && numOutputs == 2;
    if (inPlace)
    {
        if (!inputIsSilent)
            for (int ch = 0; ch < 2; ++ch)
                sanitise (buffer, ch, numSamples);
    }
    else
    {
        workBuffer.setSize (2, numSamples, false, false, true);
        if (numSamples > 0)
        {
            if (inputIsSilent)
            {
                workBuffer.clear();
            }
            else
            {
                copyZeroingInsane (workBuffer.getWritePointer (0), buffer.getReadPointer (0), numSamples);
                copyZeroingInsane (workBuffer.getWritePointer (1), buffer.getReadPointer (1 % numInputs), numSamples);
            }
        }
    }
    auto& graphBuffer = inPlace ? buffer : workBuffer;

    // Only a stalled block asks whether the input was silent.
    const auto inputPeak = (stalled && !inputIsSilent && numSamples > 0) ? graphBuffer.getMagnitude (0, 0, numSamples) : 0.0f;

    mainGraph.processBlock (graphBuffer, midi);

    // The output is sanitised before the fade, which only scales by gains in [0, 1] or clears.
    if (inPlace)
    {
        if (!buffer.hasBeenCleared())
            for (int ch = 0; ch < 2; ++ch)
                sanitise (buffer, ch, numSamples);
    }
    else
    {
        if (numSamples > 0 && numOutputs > 0)
        {
            const auto numCopied = numOutputs == 1 ? 1 : 2;
            for (int ch = 0; ch < numCopied && ch < numHostChannels; ++ch)
            {
                if (workBuffer.hasBeenCleared())
                    buffer.clear (ch, 0, numSamples);
                else
                    copyZeroingInsane (buffer.getWritePointer (ch), workBuffer.getReadPointer (ch), numSamples);
            }
            // An output bus wider than stereo (refused, but a host may try) keeps its own channels.
            for (int ch = numCopied; ch < numOutputs; ++ch)
                sanitise (buffer, ch, numSamples);
        }

        for (int ch = numOutputs; ch < numHostChannels; ++ch)
            buffer.clear (ch, 0, numSamples);
    }

    processStateChangeFade (buffer, numSamples);

    if (stalled && inputPeak < silentInputPeak)
        buffer.clear();

    // Counted from the end of the block: a block slower than the threshold
    // (an overloaded machine) is not the host stopping.
    start.endBlock();
}

//==============================================================================
void KeloAudioProcessor::applyFadeGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (fadeGain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = fadeGain.getNextValue();
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.getWritePointer (ch)[i] *= gain;
        }
    }
    else
    {
        zufx::applyGain (buffer, 0, numSamples, fadeGain.getTargetValue());
    }
}

void KeloAudioProcessor::processStateChangeFade (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    switch (fadeState.load())
    {
        case Idle:
            break;

        case FadingOut:
            applyFadeGain (buffer, numSamples);
            if (!fadeGain.isSmoothing())
            {
                fadeState.store (Silent);
                fadeOutEnded.raise (1);
            }
            break;

        case Silent:
            buffer.clear();
            break;

        case Holding:
            buffer.clear();
            if (holdSamples.fetch_sub (numSamples) - numSamples <= 0)
            {
                fadeGain.setTargetValue (1.0f);
                fadeState.store (FadingIn);
            }
            break;

        case FadingIn:
            applyFadeGain (buffer, numSamples);
            if (!fadeGain.isSmoothing())
                fadeState.store (Idle);
            break;
    }
}

void KeloAudioProcessor::enqueueStateChangeWithFade (std::function<void()> change)
{
    jassert (change != nullptr);
    if (change == nullptr)
        return;

    {
        const juce::ScopedLock sl (processingLock);

        // Before the first block after a prepare nothing plays yet: the change
        // is made at once, however long after the prepare, and that block
        // starts from it.
        if (start.isPlaying())
        {
            start.noteActivity();
            if (start.isReady())
            {
                queuedStateChanges.add (std::move (change));

                const auto state = fadeState.load();
                if (state == Idle || state == Holding || state == FadingIn)
                {
                    fadeGain.setCurrentAndTargetValue (fadeGain.getCurrentValue());
                    fadeGain.setTargetValue (0.0f);
                    fadeState.store (FadingOut);
                }
                return;
            }
        }
        else if (start.getPhase() == PlaybackStart::Phase::running)
        {
            // Stalled: the next block starts from a reset anyway, as does a first block.
            reset();
            start.noteActivity();
        }
    }

    // Outside the lock, which the change's parameter writes need not hold up.
    if (juce::MessageManager::existsAndIsCurrentThread())
        change();
    else
        callAsyncSafe (this, [change = std::move (change)] (KeloAudioProcessor*)
                       { change(); });
}

void KeloAudioProcessor::applyQueuedStateChanges()
{
    // Taken out under the lock (prepareToPlay looks at the queue from the host's
    // thread), then run without it, in order.
    juce::Array<std::function<void()>> changes;
    {
        const juce::ScopedLock sl (processingLock);
        changes.swapWith (queuedStateChanges);
    }

    for (auto& change : changes)
        change();
    changes.clear();

    reset();
    updateLatency();

    auto hold = getLatencySamples();
    if (pendingLatency.has_value())
        hold = std::max (hold, *pendingLatency);
    holdSamples.store (hold);
    fadeState.store (Holding);
}

//==============================================================================
void KeloAudioProcessor::updateLatency()
{
    mainGraph.updateLatency (true);

    const auto latency = reportLatency ? extraLatencySamples + mainGraph.getLatencySamples() : 0;
    const auto known = pendingLatency.has_value() ? *pendingLatency : getLatencySamples();
    if (latency == known)
        return;

    pendingLatency = latency;
    if (!start.isReady())
        return;

    callAsyncSafe (this, [] (KeloAudioProcessor* p)
                   { p->reportPendingLatency(); });
}

void KeloAudioProcessor::reportPendingLatency()
{
    if (!pendingLatency.has_value())
        return;

    const auto latency = *pendingLatency;
    setLatencySamples (0);
    setLatencySamples (latency);
    pendingLatency.reset();
}

void KeloAudioProcessor::audioProcessorChanged (juce::AudioProcessor* source, const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (source == &mainGraph && details.latencyChanged)
        updateLatency();
}

void KeloAudioProcessor::parameterValueChanged (int, float) {}

bool KeloAudioProcessor::isParameterSavedInPreset (int parameterIndex)
{
    // The host's bypass is the host's business: its chunk carries it, a preset never does.
    return hostBypassParameter == nullptr || parameterIndex != hostBypassParameter->getParameterIndex();
}

bool KeloAudioProcessor::isParameterLoadedFromPreset (int parameterIndex)
{
    return isParameterSavedInPreset (parameterIndex);
}

//==============================================================================
void KeloAudioProcessor::loadBackgroundPresets()
{
    BackgroundPresetLoader::parse (BackgroundPresetLoader::embeddedTable(), backgroundPresets);
}

void KeloAudioProcessor::loadBackgroundPreset (const juce::String& name, ParameterFilter filter)
{
    const auto found = backgroundPresets.find (name);
    if (found == backgroundPresets.end() || found->second == nullptr)
        return;

    BackgroundPresetLoader::apply (*found->second, mainGraph, std::move (filter));
}

//==============================================================================
void KeloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = getStateAsXml (false))
        StateChunk::write (*xml, destData);
}

void KeloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loadStateChunk (data, sizeInBytes);
}

bool KeloAudioProcessor::loadStateChunk (const void* data, int sizeInBytes)
{
    const auto xml = StateChunk::read (data, sizeInBytes);
    return xml != nullptr && setStateFromXml (*xml, false);
}

std::unique_ptr<juce::XmlElement> KeloAudioProcessor::getStateAsXml (bool forPreset)
{
    return ProcessorState (*this).write (forPreset);
}

bool KeloAudioProcessor::setStateFromXml (const juce::XmlElement& xml, bool fromPreset)
{
    const auto result = ProcessorState (*this).read (xml, fromPreset);
    if (result.failed())
    {
        DBG ("State not loaded: " << result.getErrorMessage());
    }
    return result.wasOk();
}

juce::Result KeloAudioProcessor::checkState (const juce::XmlElement& xml, bool fromPreset)
{
    return ProcessorState (*this).readable (xml, fromPreset);
}

juce::String KeloAudioProcessor::formatPresetValue (juce::AudioProcessorParameterWithID* parameter,
                                                    const juce::String& value,
                                                    bool)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        const auto index = std::nearbyint (value.getDoubleValue());
        if (index >= 0.0 && index < (double) choice->choices.size())
            return choice->choices[(int) index];
    }
    return value;
}

juce::String KeloAudioProcessor::translatePresetValue (juce::AudioProcessorParameterWithID* parameter,
                                                       const juce::String& storedValue,
                                                       bool,
                                                       int pluginVersion)
{
    if (pluginVersion != 0)
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            for (int i = 0; i < choice->choices.size(); ++i)
                if (choice->choices[i] == storedValue)
                    return juce::String (i);
        }
    }
    return storedValue;
}

void KeloAudioProcessor::resetParametersToDefaults()
{
    const auto& parameters = getParameters();
    for (int index = 0; index < parameters.size(); ++index)
    {
        if (!isParameterLoadedFromPreset (index))
            continue;

        auto* parameter = parameters.getUnchecked (index);
        const auto value = parameter->getDefaultValue();
        setParameterAndNotify (*parameter, value);
    }
}
