#pragma once

#include "MappedValue.h"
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

    /** The meters the editors show. */
    enum class Meter
    {
        gate,         // the gate's input level
        gainReduction // both compressors' gain reduction
    };

    /** A meter, for the view that shows it (a view listens to it, so it comes
        writable); null until the build. */
    zufx::VolumeMeter* getMeter (Meter which) const noexcept { return meterAt ((size_t) which); }

    /** What the gate knob's value field shows: the expander's threshold, with the
        gate mapper to take typed decibels back; empty until the build. */
    MappedValue gateThresholdShown() const;

    /** The nodes, read-only and named like the nodes; null until the build (tests, checks). */
    struct Nodes
    {
        const zufx::Graph* dynamicsGraph;
        const zufx::VolumeMeter* gateMeter;
        const zufx::Compressor* gateExpander;
        const zufx::ParamMapper* gateParamMapper;
        const zufx::IIRFilter* dynamicsHPF;
        const zufx::IIRFilter* dynamicsPeak;
        const zufx::Graph* compressorGraph;
        std::array<const zufx::DelayLine*, 2> compLookahead;
        std::array<const zufx::IIRFilter*, 4> compSidechainEQ;
        std::array<const zufx::Compressor*, 2> compressor;
        const zufx::Multiplier* compMeterMultiplier;
        const zufx::VolumeMeter* compMeter;
        const zufx::ParamMapper* compParamMapper;
        const zufx::ParamMapper* compColorParamMapper;
        const zufx::Waveshaper* dynamicsSoftClip;
        const zufx::Gain* dynamicsTrim;
    };
    Nodes nodes() const noexcept;

private:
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

    void buildCompressors();
    void afterModePreset() override { updateCompressorBypass(); }

    Parameters parameters;

    // The processor parameters the updaters write, looked up once after the build.
    juce::AudioProcessorParameter* compressorBypass = nullptr;
    std::array<juce::RangedAudioParameter*, 2> lookaheadTimes{};
};
