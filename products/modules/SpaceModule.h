#pragma once

#include "MappedValue.h"
#include "Module.h"
#include "ParameterSpec.h"

#include "plugin/BackgroundPresetLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zufx
{
class Compressor;
class Convolution2;
class Delay;
class Gain;
class Graph;
class IIRFilter;
class ParamMapper;
class VolumeMeter;
} // namespace zufx

/** The Space module: reverb and tempo delay side by side on bus 0, both ducked
    by the dry key on bus 1, each with its level, summed into the trim. It puts
    out the returns only, no dry signal; where they join the dry path is the
    product's choice (the suite's pre/post routing is part of its frame). Not
    running, it mutes the returns: bypassed, it would pass the dry signal on. */
class SpaceModule : public Module
{
public:
    static constexpr const char* tag = "Space";

    SpaceModule() noexcept
        : Module (tag)
    {
    }

    /** Host parameter ids: stored in every state and preset of the suite and Kelo Space. */
    struct Ids
    {
        static constexpr const char* reverbDecayTime = "reverb_decay_time";
        static constexpr const char* tone = "space_tone";
        static constexpr const char* reverbDuck = "reverb_duck";
        static constexpr const char* reverbLevel = "space_reverb_level";
        static constexpr const char* delayRate = "delay_rate";
        static constexpr const char* delayMode = "delay_mode";
        static constexpr const char* delayDuck = "delay_duck";
        static constexpr const char* delayLevel = "space_delay_level";
    };
    static constexpr FloatParameterSpec reverbDecayTimeParameter{Ids::reverbDecayTime, "Reverb decay time", 0.0f, 1.0f, 0.8f, FloatParameterSpec::percent};
    static constexpr FloatParameterSpec toneParameter{Ids::tone, "Space Tone", -1.0f, 1.0f, 0.0f, FloatParameterSpec::signedPercent};
    static constexpr FloatParameterSpec reverbDuckParameter{Ids::reverbDuck, "Reverb Duck Amount", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};
    static constexpr FloatParameterSpec reverbLevelParameter{Ids::reverbLevel, "Space Reverb Level", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};
    static constexpr FloatParameterSpec delayDuckParameter{Ids::delayDuck, "Delay Duck Amount", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};
    static constexpr FloatParameterSpec delayLevelParameter{Ids::delayLevel, "Space Delay Level", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};

    /** The thirteen tempo-synced rates, 1/16t up to 1/1; 1/8 by default. */
    static std::unique_ptr<juce::AudioParameterChoice> makeDelayRateParameter (const juce::StringArray& rateNames);
    /** "Mono" or "Ping-Pong" (the default). */
    static std::unique_ptr<juce::AudioParameterChoice> makeDelayModeParameter();

    /** The modes in selector order (every product loads the same presets). */
    static juce::Array<ModeInfo> modeList();

    struct Parameters
    {
        juce::AudioParameterFloat* reverbDecayTime = nullptr;
        juce::AudioParameterFloat* tone = nullptr;
        juce::AudioParameterFloat* reverbDuck = nullptr;
        juce::AudioParameterFloat* reverbLevel = nullptr;
        juce::AudioParameterChoice* delayRate = nullptr;
        juce::AudioParameterChoice* delayMode = nullptr;
        juce::AudioParameterFloat* delayDuck = nullptr;
        juce::AudioParameterFloat* delayLevel = nullptr;
        juce::AudioParameterFloat* trim = nullptr;

        /** The length of each delay rate choice in sixteenth notes, in choice order. */
        juce::Array<float> delayRateLengths;
    };

    /** The reverb's impulse responses in choice order: six fixed ones, then every
        other resource identifier containing "_IR_", in resource-table order. */
    static juce::StringArray makeImpulseResponseList (const char* const* resourceIds, int numResources);

    /** Where the products' Space graphs differ; the defaults are the suite's. */
    struct Layout
    {
        /** Both returns end in "spaceTrim" (driven by Parameters::trim); without
            it they end on the graph's output, where they add up. */
        bool withTrim = true;

        /** The order of the duck mappers' targets: the suite moves "attack"
            before "pf_release", the single-module product the other way round. */
        bool duckAttackBeforePeakRelease = true;
    };

    /** The suite's layout. */
    static Layout suiteLayout() noexcept { return {}; }

    /** spaceGraph has two input buses: signal, ducking key. backgroundPresets is the
        product's parsed preset map, read to find a mode's response ahead of loading it. */
    void build (zufx::Graph& parent, const Parameters& parameters, ModePresets modePresets,
                const juce::StringArray& impulseResponses, const BackgroundPresetLoader::PresetMap& backgroundPresets);
    void build (zufx::Graph& parent, const Parameters& parameters, ModePresets modePresets,
                const juce::StringArray& impulseResponses, const BackgroundPresetLoader::PresetMap& backgroundPresets,
                const Layout& layout);

    /** Duck bypasses, delay time and delay mode; a no-op until the build. */
    void updateParameters();

    /** The reverb's choice index of the response that the current mode's preset
        chooses, or -1 when it chooses none (or before the build). */
    int modeImpulseResponseIndex() const;

    /** The decay variants (a bit per level) the current mode's preset
        enables; a level it leaves alone counts as its switch stands. */
    unsigned int modeEnabledLevels() const;

    /** For a mode change on the message thread: the reverb prepares the new
        response, and readies the engines the mode may play, before the
        product takes its processing lock and applies the mode; under the lock
        the engines only swap, and any the mode starts unreadied start after it. */
    void beginModeChange();
    void endModeChange();

    /** The meters the editors show, in the order the panel lays them out. */
    enum class Meter
    {
        reverbIn,
        reverbDuck,
        reverbOut,
        delayIn,
        delayDuck,
        delayOut
    };

    /** A meter, for the view that shows it (a view listens to it, so it comes
        writable); null until the build. */
    zufx::VolumeMeter* getMeter (Meter which) const noexcept { return meterAt ((size_t) which); }

    /** What the decay-time field shows: the time the reverb computes, with the
        decay mapper to take typed seconds back; empty until the build. */
    MappedValue decayTimeShown() const;

    /** The nodes, read-only and named like the nodes; null until the build (tests, checks). */
    struct Nodes
    {
        const zufx::Graph* spaceGraph;
        const zufx::VolumeMeter* reverbInMeter;
        const zufx::Convolution2* convolutionReverb;
        const zufx::IIRFilter* reverbToneFilter;
        const zufx::Compressor* reverbDuckComp;
        const zufx::VolumeMeter* reverbDuckMeter;
        const zufx::Gain* reverbLevel;
        const zufx::VolumeMeter* reverbOutMeter;
        const zufx::ParamMapper* reverbParamMapper;
        const zufx::ParamMapper* reverbDuckParamMapper;
        const zufx::ParamMapper* reverbDecayTimeParamMapper;
        const zufx::VolumeMeter* delayInMeter;
        const zufx::Delay* delay;
        const zufx::Compressor* delayDuckComp;
        const zufx::VolumeMeter* delayDuckMeter;
        const zufx::Gain* delayLevel;
        const zufx::VolumeMeter* delayOutMeter;
        const zufx::ParamMapper* delayParamMapper;
        const zufx::ParamMapper* delayDuckParamMapper;
        const zufx::ParamMapper* spaceToneParamMapper;
        const zufx::Gain* spaceTrim; // null without a trim (Layout)
    };
    Nodes nodes() const noexcept;

private:
    // Nodes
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
    zufx::Gain* spaceTrim = nullptr; // null without a trim (Layout)

    void lookUpTargets();
    /** The reverb's element of the current mode's preset, or null. */
    const juce::XmlElement* modeReverbPreset() const;

    Parameters parameters;
    const BackgroundPresetLoader::PresetMap* backgroundPresets = nullptr;

    juce::RangedAudioParameter* reverbDuckBypass = nullptr;
    juce::RangedAudioParameter* delayDuckBypass = nullptr;
    juce::RangedAudioParameter* delayTime = nullptr;
    juce::RangedAudioParameter* delayPingPong = nullptr;
    juce::RangedAudioParameter* delayRightGain = nullptr;
};
