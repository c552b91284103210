#pragma once

#include "dsp/Graph.h"
#include "dsp/MessageThreadFlags.h"
#include "dsp/Numeric.h"
#include "dsp/RefusableState.h"
#include "plugin/BackgroundPresetLoader.h"
#include "plugin/PlaybackStart.h"
#include "plugin/PresetTarget.h"
#include "plugin/ProcessorState.h"
#include "plugin/UIPropertiesSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PresetManager;

/** Base of the processor of every deliverable. A product supplies its
    parameters (createParameters), its graph (buildGraph) and its editor; the
    base gives it the two-phase start (construction, then init), the
    "globalEnable" switch, the value-tree state, one main graph that does all
    processing behind a hardened audio path, stall detection, the state chunk,
    background presets, faded state changes, latency reports and the preset
    manager. */
class KeloAudioProcessor : public juce::AudioProcessor,
                           public juce::AudioProcessorParameter::Listener,
                           public juce::AudioProcessorListener,
                           public UIPropertiesSource,
                           public PresetTarget,
                           public zufx::HandOver::Owner,
                           public zufx::RefusableState,
                           private juce::Timer
{
public:
    enum StateChangeFade
    {
        Idle = 0,
        FadingOut = 1,
        Silent = 2,
        Holding = 3,
        FadingIn = 4
    };

    using WeakReferenceTarget = KeloAudioProcessor;
    using ParameterFilter = std::function<bool (juce::AudioProcessorParameter*)>;

    static constexpr const char* globalEnableId = "globalEnable";
    static constexpr const char* globalEnableName = "Global Enable";
    static constexpr const char* hostBypassId = "hostBypass";
    static constexpr const char* hostBypassName = "Bypass";
    static constexpr const char* valueTreeType = ProcessorState::valueTreeType;
    static constexpr const char* pluginVersionText = "66816"; // version code of 1.5.0
    static constexpr int timerIntervalMs = PlaybackStart::timerIntervalMs;
    static constexpr int minimumStallThresholdTicks = PlaybackStart::minimumStallThresholdTicks;
    static constexpr int readyDelayMs = PlaybackStart::readyDelayMs;
    static constexpr int prepareHandoffTimeoutMs = PlaybackStart::prepareHandoffTimeoutMs;
    static constexpr int offlineHandoffTimeoutMs = PlaybackStart::offlineHandoffTimeoutMs;
    static constexpr double fadeSeconds = 0.1;
    static constexpr float maximumSampleMagnitude = 1.0e6f;
    static constexpr float silentInputPeak = 1.0e-5f;

    KeloAudioProcessor();
    ~KeloAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // The one program carries the product's name: hosts and validators expect programs to be named.
    const juce::String getProgramName (int) override { return getName(); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** setStateInformation saying whether the state was taken: false when the chunk or
        its document was refused, and then nothing changed. */
    bool loadStateChunk (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The processor's own bypass, handed to the host wrappers. Without it JUCE
        7.0.5's VST3 wrapper adds its own and parses a private trailer of every
        state chunk, which crashes on some corrupt chunks. It travels in the
        host's chunk (not in presets) and is never listened to by the products. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    //==============================================================================
    /** Second phase of the start; the deliverable's factory calls it once, right
        after construction. */
    virtual void init();

    /** A new processor of the given kind, started (init run): what a bundle's factory returns. */
    template <typename Processor>
    static juce::AudioProcessor* createStarted()
    {
        auto* processor = new Processor();
        processor->init();
        return processor;
    }

    juce::AudioProcessor& getPresetProcessor() noexcept override { return *this; }
    std::unique_ptr<juce::XmlElement> getStateAsXml (bool forPreset) override;
    bool setStateFromXml (const juce::XmlElement& xml, bool fromPreset) override;
    juce::Result checkState (const juce::XmlElement& xml, bool fromPreset) override;
    virtual juce::String formatPresetValue (juce::AudioProcessorParameterWithID* parameter,
                                            const juce::String& value,
                                            bool forPreset);
    virtual juce::String translatePresetValue (juce::AudioProcessorParameterWithID* parameter,
                                               const juce::String& storedValue,
                                               bool fromPreset,
                                               int pluginVersion);
    void resetParametersToDefaults() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* source, const juce::AudioProcessorListener::ChangeDetails& details) override;

    bool isParameterSavedInPreset (int parameterIndex) override;
    bool isParameterLoadedFromPreset (int parameterIndex) override;

    virtual void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) = 0;
    virtual void buildGraph() = 0;
    virtual void graphBuilt() {}
    virtual void loadBackgroundPresets();

    //==============================================================================
    /** Applies the named background preset to every processor of the tree that
        carries its tag and a name it lists; unknown names do nothing. */
    void loadBackgroundPreset (const juce::String& name, ParameterFilter filter = {});

    /** Runs change on the message thread at the silent point of a 100 ms fade
        when audio is running, or posts it at once when it is not (message thread). */
    void enqueueStateChangeWithFade (std::function<void()> change) override;

    /** Runs the queued changes, then holds silence for the latency (message thread). */
    void applyQueuedStateChanges();

    /** Recomputes the latency and reports it to the host on the message thread. */
    void updateLatency();

    //==============================================================================
    juce::CriticalSection processingLock;
    juce::AudioParameterBool* globalEnableParameter = nullptr;

private:
    // Before the graph, so that it outlives the nodes that owe work to its hand-over.
    PlaybackStart start{mainGraph};

public:
    zufx::Graph mainGraph{1};
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<PresetManager> presetManager;

    /** When false the host is told a latency of 0. */
    bool reportLatency = true;
    /** Latency a product adds on top of the main graph's. */
    int extraLatencySamples = 0;

    /** The rate of the last prepareToPlay, 0 before the first; any thread. The
        host's wrapper sets AudioProcessor's own rate on its thread, unguarded,
        while the message thread may want it. */
    double getPreparedSampleRate() const noexcept { return preparedSampleRate.load(); }

    StateChangeFade getFadeState() const noexcept { return fadeState.load(); }
    bool isReady() const noexcept { return start.isReady(); }
    int getStallThresholdTicks() const noexcept { return start.getStallThresholdTicks(); }
    int getStallTicks() const noexcept { return start.getStallTicks(); }
    /** The work this instance has handed to the message thread: its prepare's, its reverb's responses. */
    zufx::HandOver& getHandOver() noexcept override { return start.getHandOver(); }
    const BackgroundPresetLoader::PresetMap& getBackgroundPresets() const noexcept { return backgroundPresets; }

protected:
    void timerCallback() override;

    /** Read once at construction; a member so that tests can stand in for a host. */
    juce::PluginHostType::HostType hostType;

    BackgroundPresetLoader::PresetMap backgroundPresets;

private:
    /** prepareToPlay's work, on the message thread when that thread answers. */
    void prepareGraph (double sampleRate, int samplesPerBlock);
    void processBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void processStateChangeFade (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void applyFadeGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void setGraphBypass (bool shouldBypass);
    /** What the host's bypass and "globalEnable" ask of the main graph. */
    bool shouldBypassGraph() const noexcept;
    void reportPendingLatency();

    static void setParameterAndNotify (juce::AudioProcessorParameter& parameter, float value);

    juce::AudioParameterBool* hostBypassParameter = nullptr;
    juce::Array<zufx::Processor*> positionReceivers; // the graph's nodes below every nested graph, kept from init

    std::atomic<double> preparedSampleRate{0.0};

    juce::AudioBuffer<float> workBuffer;

    std::atomic<StateChangeFade> fadeState{Idle};
    zufx::LinearRamp<float> fadeGain{0.0f};
    std::atomic<int> holdSamples{0};
    juce::Array<std::function<void()>> queuedStateChanges;

    std::optional<int> pendingLatency;

    // The audio thread ends a fade-out by raising this; the queued changes then
    // run on the message thread. Last, so that it goes first.
    zufx::MessageThreadFlags fadeOutEnded{[this] (std::uint32_t)
                                          { applyQueuedStateChanges(); }};

    JUCE_DECLARE_WEAK_REFERENCEABLE (KeloAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloAudioProcessor)
};
