#pragma once

#include "ModePresets.h"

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
class DynamicsModule
{
public:
    /** Background presets address the module's nodes by this tag. */
    static constexpr const char* tag = "Dyn";

    /** The host parameters the module reads; owned by the product. */
    struct Parameters
    {
        juce::AudioParameterFloat* gate = nullptr;
        juce::AudioParameterFloat* comp = nullptr;
        juce::AudioParameterFloat* compColor = nullptr;
        juce::AudioParameterFloat* trim = nullptr;
    };

    /** Adds dynamicsGraph to parent and looks up the targets the updaters write.
        Call once, before any block, with the message lock held. */
    void build (zufx::Graph& parent, const Parameters& parameters, ModePresets modePresets);

    /** Tags the module's nodes; after the parent is tagged, as tags pass down. */
    void applyTag();

    //==============================================================================
    // Updaters: no-ops until the module is built; each writes only what changes.

    /** Takes the whole module out of the signal when the product says it is not running. */
    void updateBypass (bool running);
    /** Applies the mode's preset, then the compressor bypass rule the preset may have undone. */
    void updateMode();
    void updateCompressorBypass();
    void updateTrim();

    /** The look-ahead of both compressors in samples at a rate; 0 before the build. */
    int lookaheadLatency (double sampleRate) const;

    //==============================================================================
    // Nodes: owned by the graph each was added to; null until the build. Named like the nodes.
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

    Parameters parameters;
    ModePresets modePresets;

    // The processor parameters the updaters write, looked up once after the build.
    juce::AudioProcessorParameter* moduleBypass = nullptr;
    juce::AudioProcessorParameter* compressorBypass = nullptr;
    juce::RangedAudioParameter* trimGain = nullptr;
    std::array<juce::RangedAudioParameter*, 2> lookaheadTimes{};
};
