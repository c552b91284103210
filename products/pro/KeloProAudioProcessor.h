#pragma once

#include "dsp/MessageThreadFlags.h"
#include "plugin/KeloAudioProcessor.h"
#include "plugin/ModeInfo.h"
#include "products/modules/DeEsserModule.h"
#include "products/modules/DynamicsModule.h"
#include "products/modules/ResolvedModePresets.h"
#include "products/modules/SfxModule.h"
#include "products/modules/SpaceModule.h"
#include "products/modules/ToneEQCurveSource.h"
#include "products/modules/ToneHeadFilters.h"
#include "products/modules/ToneModule.h"

#include <array>
#include <atomic>
#include <limits>

namespace zufx
{
class Gain;
class IIRFilter;
class ParamMapper;
class TestTone;
class VolumeMeter;
} // namespace zufx

/** The suite's host parameters, owned by the parameter tree: what its editor binds to.
    The processor sets them once in createParameters; everyone else reads them. */
struct KeloProParameters
{
    juce::AudioParameterChoice* soloParam = nullptr;
    juce::AudioParameterFloat* inputGainParam = nullptr;
    juce::AudioParameterFloat* outputGainParam = nullptr;
    juce::AudioParameterFloat* dynGateParam = nullptr;
    juce::AudioParameterBool* dynEnableParam = nullptr;
    juce::AudioParameterChoice* dynModeParam = nullptr;
    juce::AudioParameterFloat* dynCompParam = nullptr;
    juce::AudioParameterFloat* dynCompColorParam = nullptr;
    juce::AudioParameterFloat* dynTrimParam = nullptr;
    juce::AudioParameterBool* toneEnableParam = nullptr;
    juce::AudioParameterChoice* toneModeParam = nullptr;
    juce::AudioParameterFloat* toneLowParam = nullptr;
    juce::AudioParameterFloat* toneMidParam = nullptr;
    juce::AudioParameterFloat* toneHighParam = nullptr;
    juce::AudioParameterFloat* toneLowFreqParam = nullptr;
    juce::AudioParameterFloat* toneMidFreqParam = nullptr;
    juce::AudioParameterFloat* toneHighFreqParam = nullptr;
    juce::AudioParameterFloat* toneLpfParam = nullptr;
    juce::AudioParameterFloat* toneHpfParam = nullptr;
    juce::AudioParameterChoice* toneLpfHpfPositionParam = nullptr;
    juce::AudioParameterFloat* toneTrimParam = nullptr;
    juce::AudioParameterFloat* toneExciterGainParam = nullptr;
    juce::AudioParameterChoice* airModeParam = nullptr;
    juce::AudioParameterFloat* deesserAmountParam = nullptr;
    juce::AudioParameterFloat* deesserFreqParam = nullptr;
    juce::AudioParameterBool* spaceEnableParam = nullptr;
    juce::AudioParameterChoice* spaceModeParam = nullptr;
    juce::AudioParameterFloat* reverbDecayTimeParam = nullptr;
    juce::AudioParameterFloat* spaceToneParam = nullptr;
    juce::AudioParameterFloat* reverbDuckParam = nullptr;
    juce::AudioParameterFloat* spaceReverbLevelParam = nullptr;
    juce::AudioParameterChoice* delayRateParam = nullptr;
    juce::AudioParameterChoice* delayModeParam = nullptr;
    juce::AudioParameterFloat* delayDuckParam = nullptr;
    juce::AudioParameterFloat* spaceDelayLevelParam = nullptr;
    juce::AudioParameterFloat* spaceTrimParam = nullptr;
    juce::AudioParameterBool* spacePostParam = nullptr;
    juce::AudioParameterBool* sfxEnableParam = nullptr;
    juce::AudioParameterChoice* sfxModeParam = nullptr;
    juce::AudioParameterFloat* sfxControlParam = nullptr;
    juce::AudioParameterFloat* enhanceParam = nullptr;
    juce::AudioParameterFloat* sfxTrimParam = nullptr;
};

/** The nodes of the suite's frame around its modules, read-only: owned by the main
    graph and null until buildGraph. Named like the nodes. */
struct KeloProFrameNodes
{
    const zufx::Gain* inputGain;
    const zufx::Gain* outputGain;
    const zufx::VolumeMeter* inputMeter;
    const zufx::VolumeMeter* outputMeter;
    const zufx::TestTone* testTone;
    const zufx::Gain* spacePreRoute;
    const zufx::Gain* spacePostRoute;
};

/** The suite: every module (Dynamics with the de-esser, Tone, Space, SFX) in one
    graph behind the plug-in base. It declares the 43 host parameters and the
    four mode lists, builds the frame (gains, meters, test tone, the switchable
    tone filters, routing) around the five modules it owns, and turns host
    parameter changes into settings of the processors inside them. */
class KeloProAudioProcessor : public KeloAudioProcessor,
                              public juce::ChangeListener,
                              private KeloProParameters
{
public:
    /** The suite's own host parameter ids: stored in every state and preset. The
        modules define their own, and GainParameters the gains'. */
    struct Ids
    {
        static constexpr const char* solo = "solo";
        static constexpr const char* dynEnable = "dyn_enable";
        static constexpr const char* dynMode = "dyn_mode";
        static constexpr const char* dynTrim = "dyn_trim";
        static constexpr const char* toneEnable = "tone_enable";
        static constexpr const char* toneMode = "tone_mode";
        static constexpr const char* toneLpfHpfPosition = "tone_lpf_hpf_position";
        static constexpr const char* toneTrim = "tone_trim";
        static constexpr const char* spaceEnable = "space_enable";
        static constexpr const char* spaceMode = "space_mode";
        static constexpr const char* spaceTrim = "space_trim";
        static constexpr const char* spacePost = "space_post";
        static constexpr const char* sfxEnable = "sfx_enable";
        static constexpr const char* sfxMode = "sfx_mode";
        static constexpr const char* sfxTrim = "sfx_trim";
    };

    enum Module
    {
        dynamicsModule = 0,
        toneModule = 1,
        spaceModule = 2,
        sfxModule = 3
    };

    enum Solo
    {
        soloNone = 0,
        soloDynamics = 1,
        soloTone = 2,
        soloSpace = 3,
        soloSfx = 4
    };

    KeloProAudioProcessor();
    ~KeloProAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    juce::AudioProcessorEditor* createEditor() override;

    juce::String translatePresetValue (juce::AudioProcessorParameterWithID* parameter,
                                       const juce::String& storedValue,
                                       bool fromPreset,
                                       int pluginVersion) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    /** A restored state keeps its filter knobs as stored. */
    bool setStateFromXml (const juce::XmlElement& xml, bool fromPreset) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The look-ahead of both Dynamics compressors in samples at the last prepared rate. */
    int computeLookaheadLatency() const;
    int computeLookaheadLatency (double sampleRate) const;

    //==============================================================================
    /** Change messages for the EQ curve view. */
    juce::ChangeBroadcaster eqChangeBroadcaster;

    /** What the EQ curve view draws: the pre filters even while bypassed. */
    ToneEQCurveSource::Parts eqCurveParts();

    /** 0 Dynamics, 1 Tone, 2 Space, 3 SFX. */
    std::array<juce::Array<ModeInfo>, 4> modeLists;

    /** The choice texts of "delay_rate" and their lengths in sixteenth notes. */
    juce::StringArray delayRateNames;
    juce::Array<float> delayRateLengths;

    //==============================================================================
    /** Every mode list's presets (and the air mode's), resolved after the build. */
    ResolvedModePresets modePresetLoader{backgroundPresets};

    const KeloProParameters& getHostParameters() const noexcept { return *this; }
    /** The frame's nodes, read-only (tests, checks). */
    KeloProFrameNodes getFrameNodes() const noexcept;
    /** The level meters at the input and the output, for the views that show them (a
        view listens to a meter, so they come writable); null until buildGraph. */
    zufx::VolumeMeter* getInputMeter() const noexcept { return inputMeter; }
    zufx::VolumeMeter* getOutputMeter() const noexcept { return outputMeter; }
    /** The modules, to read their nodes (views, tests); only the suite changes them. */
    const DynamicsModule& getDynamics() const noexcept { return dynamics; }
    const DeEsserModule& getDeEsser() const noexcept { return deEsser; }
    const ToneModule& getTone() const noexcept { return tone; }
    const SpaceModule& getSpace() const noexcept { return space; }
    const SfxModule& getSfx() const noexcept { return sfx; }
    const ToneHeadFilters& getToneFilters() const noexcept { return toneFilters; }

private:
    // The modules, each with its nodes; built into mainGraph by buildGraph.
    DynamicsModule dynamics;
    DeEsserModule deEsser;
    ToneModule tone;
    SpaceModule space;
    SfxModule sfx;
    /** Tone's switchable filters, before the modules and after them. */
    ToneHeadFilters toneFilters;

    // The frame's nodes, named like the nodes; owned by mainGraph, null until buildGraph.
    zufx::Gain* inputGain = nullptr;
    zufx::Gain* outputGain = nullptr;
    zufx::VolumeMeter* inputMeter = nullptr;
    zufx::VolumeMeter* outputMeter = nullptr;
    zufx::TestTone* testTone = nullptr;
    zufx::Gain* spacePreRoute = nullptr;
    zufx::Gain* spacePostRoute = nullptr;

public:
    //==============================================================================
    // Updaters: turn host parameter values into processor settings. Each is a no-op
    // for targets that do not exist yet and writes only what changes. The frame's
    // own, and the ones that add the frame's part to a module's.
    void updateModuleRouting();
    void updateGains();
    void updateDynamicsMode();
    void updateDeEsserBypass();
    void updateToneMode();
    void updateToneFilterRouting();
    void updateSpaceMode();
    void updateSpacePosition();
    void updateSfxMode();

private:
    /** Looks up, once after the build, the frame's processor parameters the
        updaters write, so that dispatch never searches by id. */
    void cacheDispatchTargets();

    /** The dispatch proper, under the processing lock; a mode change makes its
        preset's writes without it. */
    void dispatch (int parameterIndex);

    /** Whether the suite's solo and enable switches let a module run. */
    bool isModuleRunning (juce::AudioParameterBool* enable, int soloValue) const;

    // Work the dispatch leaves to the message thread when it runs on another.
    enum MessageThreadWork : std::uint32_t
    {
        sendEqChange = 1,
        updateLookaheadLatency = 2
    };
    void runMessageThreadWork (std::uint32_t work);
    void sendEqChangeMessage();

    struct DispatchTargets;
    std::unique_ptr<DispatchTargets> dispatchTargets;

    // Last, so that it goes first and no work runs on a half-destroyed processor.
    zufx::MessageThreadFlags messageThreadWork{[this] (std::uint32_t work)
                                               { runMessageThreadWork (work); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloProAudioProcessor)
};

// The deliverable built and started, for its entry file.
juce::AudioProcessor* createKeloProProcessor();
