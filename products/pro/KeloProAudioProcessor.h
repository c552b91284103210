#pragma once

#include "plugin/KeloAudioProcessor.h"
#include "plugin/ModeInfo.h"

#include <array>

namespace zufx
{
class Chorus;
class Compressor;
class Convolution2;
class Crossover;
class Delay;
class DelayLine;
class DoubleDynamics;
class Gain;
class GainDB;
class Graph;
class IIRFilter;
class Multiplier;
class ParamMapper;
class PhaseInverter;
class Phaser;
class PitchShifter;
class StereoGain;
class TestTone;
class VolumeMeter;
class Waveshaper;
} // namespace zufx

class FFTDisplay;

/** The suite: every module (Dynamics with the de-esser, Tone, Space, SFX) in one
    graph behind the plug-in base. It declares the 43 host parameters and the
    four mode lists, builds the graph once, and turns host parameter changes into
    settings of the processors inside it. */
class KeloProAudioProcessor : public KeloAudioProcessor,
                              public juce::ChangeListener
{
public:
    /** Host parameter ids: stored in every state and preset. */
    struct Ids
    {
        static constexpr const char* solo = "solo";
        static constexpr const char* inputGain = "input_gain";
        static constexpr const char* outputGain = "output_gain";
        static constexpr const char* dynEnable = "dyn_enable";
        static constexpr const char* dynMode = "dyn_mode";
        static constexpr const char* dynGate = "dyn_gate";
        static constexpr const char* dynComp = "dyn_comp";
        static constexpr const char* dynCompColor = "dyn_comp_color";
        static constexpr const char* dynTrim = "dyn_trim";
        static constexpr const char* toneEnable = "tone_enable";
        static constexpr const char* toneMode = "tone_mode";
        static constexpr const char* toneLow = "tone_low";
        static constexpr const char* toneMid = "tone_mid";
        static constexpr const char* toneHigh = "tone_high";
        static constexpr const char* toneLowFreq = "tone_low_freq";
        static constexpr const char* toneMidFreq = "tone_mid_freq";
        static constexpr const char* toneHighFreq = "tone_high_freq";
        static constexpr const char* toneLpf = "tone_lpf";
        static constexpr const char* toneHpf = "tone_hpf";
        static constexpr const char* toneLpfHpfPosition = "tone_lpf_hpf_position";
        static constexpr const char* toneTrim = "tone_trim";
        static constexpr const char* toneExciterGain = "tone_exciter_gain";
        static constexpr const char* deesserAmount = "deesser_amount";
        static constexpr const char* deesserFreq = "deesser_freq";
        static constexpr const char* spaceEnable = "space_enable";
        static constexpr const char* spaceMode = "space_mode";
        static constexpr const char* reverbDecayTime = "reverb_decay_time";
        static constexpr const char* spaceTone = "space_tone";
        static constexpr const char* reverbDuck = "reverb_duck";
        static constexpr const char* spaceReverbLevel = "space_reverb_level";
        static constexpr const char* delayRate = "delay_rate";
        static constexpr const char* delayMode = "delay_mode";
        static constexpr const char* delayDuck = "delay_duck";
        static constexpr const char* spaceDelayLevel = "space_delay_level";
        static constexpr const char* spaceTrim = "space_trim";
        static constexpr const char* spacePost = "space_post";
        static constexpr const char* sfxEnable = "sfx_enable";
        static constexpr const char* sfxMode = "sfx_mode";
        static constexpr const char* sfxControl = "sfx_control";
        static constexpr const char* sfxTrim = "sfx_trim";
        static constexpr const char* airMode = "airMode";
        static constexpr const char* enhance = "enhance";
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

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Applies the background preset of the module's current mode; does nothing
        for an index outside the list or a mode without a preset. */
    void loadBackgroundPresetForMode (int module,
                                      juce::AudioParameterChoice* modeParameter,
                                      ParameterFilter filter = [] (juce::AudioProcessorParameter*) { return true; });

    /** The look-ahead of both Dynamics compressors in samples at the current rate. */
    int computeLookaheadLatency() const;

    /** The reverb's impulse responses in choice order: six fixed ones, then every
        other resource identifier containing "_IR_", in resource-table order. */
    static juce::StringArray makeImpulseResponseList (const char* const* resourceIds, int numResources);
    int computeLookaheadLatency (double sampleRate) const;

    //==============================================================================
    /** Change messages for the EQ curve view. */
    juce::ChangeBroadcaster eqChangeBroadcaster;

    /** 0 Dynamics, 1 Tone, 2 Space, 3 SFX. */
    std::array<juce::Array<ModeInfo>, 4> modeLists;

    // Host parameters (owned by the parameter tree).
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

    /** The choice texts of "delay_rate" and their lengths in sixteenth notes. */
    juce::StringArray delayRateNames;
    juce::Array<float> delayRateLengths;

    //==============================================================================
    // Graph nodes: plain references, owned by the graph each was added to; null
    // until buildGraph. Named like the nodes.

    // Frame
    zufx::Gain* inputGain = nullptr;
    zufx::Gain* outputGain = nullptr;
    zufx::VolumeMeter* inputMeter = nullptr;
    zufx::VolumeMeter* outputMeter = nullptr;
    zufx::TestTone* testTone = nullptr;
    zufx::IIRFilter* tonePreHPF = nullptr;
    zufx::IIRFilter* tonePreLPF = nullptr;
    zufx::IIRFilter* tonePostHPF = nullptr;
    zufx::IIRFilter* tonePostLPF = nullptr;
    zufx::ParamMapper* toneLPFParamMapper = nullptr;
    zufx::ParamMapper* toneHPFParamMapper = nullptr;

    // Dynamics
    zufx::Graph* dynamicsGraph = nullptr;
    zufx::VolumeMeter* gateMeter = nullptr;
    zufx::Compressor* gateExpander = nullptr;
    zufx::ParamMapper* gateParamMapper = nullptr;
    zufx::IIRFilter* dynamicsHPF = nullptr;
    zufx::IIRFilter* dynamicsPeak = nullptr;
    zufx::Graph* compressorGraph = nullptr;
    std::array<zufx::DelayLine*, 2> compLookahead {};
    std::array<zufx::IIRFilter*, 4> compSidechainEQ {};
    std::array<zufx::Compressor*, 2> compressor {};
    zufx::Multiplier* compMeterMultiplier = nullptr;
    zufx::VolumeMeter* compMeter = nullptr;
    zufx::ParamMapper* compParamMapper = nullptr;
    zufx::ParamMapper* compColorParamMapper = nullptr;
    zufx::Waveshaper* dynamicsSoftClip = nullptr;
    zufx::Gain* dynamicsTrim = nullptr;

    // Tone
    zufx::Graph* toneGraph = nullptr;
    std::array<zufx::IIRFilter*, 6> eqBand {};
    FFTDisplay* eqFFTDisplay = nullptr;
    std::array<zufx::ParamMapper*, 3> eqParamMapper {};
    std::array<zufx::ParamMapper*, 3> eqFreqParamMapper {};
    zufx::Graph* exciterGraph = nullptr;
    zufx::Gain* exciterGain = nullptr;
    zufx::IIRFilter* exciterFilterA = nullptr;
    zufx::IIRFilter* exciterFilterB = nullptr;
    zufx::Compressor* exciterCompressorC = nullptr;
    zufx::Compressor* exciterCompressorD = nullptr;
    zufx::Compressor* exciterCompressorE = nullptr;
    zufx::ParamMapper* exciterParamMapper = nullptr;
    zufx::Gain* toneTrim = nullptr;

    // De-esser
    zufx::Graph* deEsserGraph = nullptr;
    zufx::IIRFilter* deEsserSplitFilter = nullptr;
    zufx::IIRFilter* deEsserSidechainFilter = nullptr;
    zufx::Compressor* deEsserCompressor = nullptr;
    zufx::VolumeMeter* deEsserMeter = nullptr;
    zufx::PhaseInverter* deEsserInverter = nullptr;
    zufx::ParamMapper* deEsserParamMapper = nullptr;
    zufx::ParamMapper* deEsserFreqParamMapper = nullptr;

    // Space
    zufx::Graph* spaceGraph = nullptr;
    zufx::VolumeMeter* reverbInMeter = nullptr;
    zufx::Convolution2* convolutionReverb = nullptr;
    zufx::IIRFilter* reverbToneFilter = nullptr;
    zufx::Compressor* reverbDuckComp = nullptr;
    zufx::VolumeMeter* reverbDuckMeter = nullptr;
    zufx::Gain* reverbLevel = nullptr;
    zufx::VolumeMeter* reverbOutMeter = nullptr;
    zufx::ParamMapper* reverbParamMapper = nullptr;
    zufx::ParamMapper* reverbDuckParamMapper = nullptr;
    zufx::ParamMapper* reverbDecayTimeParamMapper = nullptr;
    zufx::VolumeMeter* delayInMeter = nullptr;
    zufx::Delay* delay = nullptr;
    zufx::Compressor* delayDuckComp = nullptr;
    zufx::VolumeMeter* delayDuckMeter = nullptr;
    zufx::Gain* delayLevel = nullptr;
    zufx::VolumeMeter* delayOutMeter = nullptr;
    zufx::ParamMapper* delayParamMapper = nullptr;
    zufx::ParamMapper* delayDuckParamMapper = nullptr;
    zufx::ParamMapper* spaceToneParamMapper = nullptr;
    zufx::Gain* spaceTrim = nullptr;
    zufx::Gain* spacePreRoute = nullptr;
    zufx::Gain* spacePostRoute = nullptr;

    // SFX
    zufx::Graph* sfxGraph = nullptr;
    zufx::Graph* widenerGraph = nullptr;
    zufx::Gain* widenerLevel = nullptr;
    zufx::PitchShifter* widenerPitch1 = nullptr;
    zufx::StereoGain* widenerGain1 = nullptr;
    zufx::PitchShifter* widenerPitch2 = nullptr;
    zufx::StereoGain* widenerGain2 = nullptr;
    zufx::IIRFilter* widenerLPF = nullptr;
    zufx::Graph* saturationGraph = nullptr;
    zufx::Waveshaper* saturationWaveshaper = nullptr;
    zufx::IIRFilter* saturationLPF = nullptr;
    zufx::IIRFilter* saturationHPF = nullptr;
    zufx::Gain* saturationLevel = nullptr;
    zufx::Graph* chorusGraph = nullptr;
    zufx::Gain* chorusLevel = nullptr;
    zufx::IIRFilter* chorusHPF = nullptr;
    zufx::Chorus* chorus = nullptr;
    zufx::Graph* phaserGraph = nullptr;
    zufx::Gain* phaserLevel = nullptr;
    zufx::Phaser* phaser = nullptr;
    zufx::Gain* phaserOutputGain = nullptr;
    zufx::Graph* telephoneGraph = nullptr;
    zufx::Gain* telephoneDry = nullptr;
    zufx::Gain* telephoneWet = nullptr;
    zufx::IIRFilter* telephoneHPF = nullptr;
    zufx::IIRFilter* telephoneLPF = nullptr;
    zufx::GainDB* sfxDryPath = nullptr;
    zufx::Gain* sfxTrim = nullptr;
    zufx::ParamMapper* sfxParamMapper = nullptr;

    // Multiband enhancer (inside sfxGraph)
    zufx::Graph* multibandGraph = nullptr;
    zufx::Crossover* crossover = nullptr;
    zufx::DoubleDynamics* dynLow = nullptr;
    zufx::DoubleDynamics* dynMid = nullptr;
    zufx::DoubleDynamics* dynHigh = nullptr;
    zufx::ParamMapper* enhanceParamMapper = nullptr;

    //==============================================================================
    // Updaters: turn host parameter values into processor settings. Each is a no-op
    // for targets that do not exist yet and writes only what changes.
    void updateModuleRouting();
    void updateGains();
    void updateDynamicsMode();
    void updateCompressorBypass();
    void updateDeEsserBypass();
    void updateToneMode();
    void updateToneFilters (int changedParameterIndex);
    void updateToneFilterRouting();
    void updateAirMode();
    void updateSpaceMode();
    /** The reverb's choice index of the response that the current Space mode's
        preset chooses, or -1 when it chooses none. */
    int spaceModeImpulseResponseIndex() const;
    void updateSpacePosition();
    void updateSpaceParameters();
    void updateSfxMode();
    void updateEnhanceBypass();

private:
    // One per module; each lives in KeloProAudioProcessor_<Module>.cpp. They run
    // inside buildGraph with both locks held, in the frame's order, and add the
    // module's graph to mainGraph (Space also adds spacePreRoute and spacePostRoute).
    void buildDynamicsGraph();
    void buildToneGraph();
    void buildDeEsserGraph();
    void buildSpaceGraph();
    void buildSfxGraph();

    /** Looks up, once after the build, the processor parameters the updaters write,
        so that dispatch never searches by id. */
    void cacheDispatchTargets();

    /** The dispatch proper, under the processing lock. */
    void dispatch (int parameterIndex);

    struct DispatchTargets;
    std::unique_ptr<DispatchTargets> dispatchTargets;

    /** Creates a node, adds it to the graph (which takes ownership) and names it. */
    template <typename ProcessorType, typename... Args>
    ProcessorType* addNode (zufx::Graph& graph, const juce::String& name, Args&&... args);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloProAudioProcessor)
};

//==============================================================================
template <typename ProcessorType, typename... Args>
ProcessorType* KeloProAudioProcessor::addNode (zufx::Graph& graph, const juce::String& name, Args&&... args)
{
    auto* node = new ProcessorType (std::forward<Args> (args)...);
    graph.addProcessor (node);
    node->setName (name);
    return node;
}
