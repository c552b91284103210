#pragma once

#include "Module.h"
#include "ParameterSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace zufx
{
class Compressor;
class DelayLine;
class Gain;
class Graph;
class IIRFilter;
class Multiplier;
class ParamMapper;
class VolumeMeter;
class Waveshaper;
} // namespace zufx

/** The Dynamics module: gate, fixed high-pass and peak filters, two look-ahead
    compressors in series with side-chain equalisers and a shared gain-reduction
    meter, soft clipper and trim. The suite and the single-module compressor own
    one each: the product builds it into its graph and calls the updaters from
    its own dispatch. */
class DynamicsModule : public Module
{
public:
    static constexpr const char* tag = "Dyn";

    DynamicsModule() noexcept
        : Module (tag)
    {
    }

    /** Host parameter ids: stored in every state and preset of the suite and Kelo Comp. */
    struct Ids
    {
        static constexpr const char* gate = "dyn_gate";
        static constexpr const char* comp = "dyn_comp";
        static constexpr const char* compColor = "dyn_comp_color";
    };
    static constexpr FloatParameterSpec gateParameter{Ids::gate, "Gate", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};
    static constexpr FloatParameterSpec compParameter{Ids::comp, "Comp", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};
    static constexpr FloatParameterSpec compColorParameter{Ids::compColor, "Comp color", 0.5f, 2.0f, 1.0f, FloatParameterSpec::percent};

    /** The modes in selector order; productPrefix names the product's own presets. */
    static juce::Array<ModeInfo> modeList (const juce::String& productPrefix);

    struct Parameters
    {
        juce::AudioParameterFloat* gate = nullptr;
        juce::AudioParameterFloat* comp = nullptr;
        juce::AudioParameterFloat* compColor = nullptr;
        juce::AudioParameterFloat* trim = nullptr;
    };

    void build (zufx::Graph& parent, const Parameters& parameters, ModePresets modePresets);

    /** The compressors leave the signal while the comp knob is near 0; a mode's preset may undo it. */
    void updateCompressorBypass();

    /** The look-ahead of both compressors in samples at a rate; 0 before the build. */
    int lookaheadLatency (double sampleRate) const;

    //==============================================================================
    // Nodes
    zufx::Graph* dynamicsGraph = nullptr;
    zufx::VolumeMeter* gateMeter = nullptr;
    zufx::Compressor* gateExpander = nullptr;
    zufx::ParamMapper* gateParamMapper = nullptr;
    zufx::IIRFilter* dynamicsHPF = nullptr;
    zufx::IIRFilter* dynamicsPeak = nullptr;
    zufx::Graph* compressorGraph = nullptr;
    std::array<zufx::DelayLine*, 2> compLookahead{};
    std::array<zufx::IIRFilter*, 4> compSidechainEQ{};
    std::array<zufx::Compressor*, 2> compressor{};
    zufx::Multiplier* compMeterMultiplier = nullptr;
    zufx::VolumeMeter* compMeter = nullptr;
    zufx::ParamMapper* compParamMapper = nullptr;
    zufx::ParamMapper* compColorParamMapper = nullptr;
    zufx::Waveshaper* dynamicsSoftClip = nullptr;
    zufx::Gain* dynamicsTrim = nullptr;

private:
    void buildCompressors();
    void afterModePreset() override { updateCompressorBypass(); }

    Parameters parameters;

    // The processor parameters the updaters write, looked up once after the build.
    juce::AudioProcessorParameter* compressorBypass = nullptr;
    std::array<juce::RangedAudioParameter*, 2> lookaheadTimes{};
};
