#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zufx
{
class Compressor;
class Graph;
class IIRFilter;
class ParamMapper;
class PhaseInverter;
class VolumeMeter;
} // namespace zufx

/** The split-band de-esser: only the input minus its low band is compressed,
    keyed by a high-passed copy of the input, and the low band is added back
    untouched. In the suite it runs after Tone as part of Dynamics; the
    single-module de-esser owns it alone. */
class DeEsserModule
{
public:
    /** Background presets address the module's nodes by this tag (the suite's Dynamics tag). */
    static constexpr const char* tag = "Dyn";

    /** The host parameters the module reads; owned by the product. */
    struct Parameters
    {
        juce::AudioParameterFloat* amount = nullptr;
        juce::AudioParameterFloat* frequency = nullptr;
    };

    /** Adds deEsserGraph to parent and looks up the targets the updaters write.
        Call once, before any block, with the message lock held. */
    void build (zufx::Graph& parent, const Parameters& parameters);

    /** Tags the module's nodes; after the parent is tagged, as tags pass down. */
    void applyTag();

    /** Out of the signal when the product says it is not running or the amount is near 0;
        a no-op until the build. */
    void updateBypass (bool running);

    //==============================================================================
    // Nodes: owned by the graph each was added to; null until the build. Named like the nodes.
    zufx::Graph* deEsserGraph = nullptr;
    zufx::IIRFilter* deEsserSplitFilter = nullptr;
    zufx::IIRFilter* deEsserSidechainFilter = nullptr;
    zufx::Compressor* deEsserCompressor = nullptr;
    zufx::VolumeMeter* deEsserMeter = nullptr;
    zufx::PhaseInverter* deEsserInverter = nullptr;
    zufx::ParamMapper* deEsserParamMapper = nullptr;
    zufx::ParamMapper* deEsserFreqParamMapper = nullptr;

private:
    Parameters parameters;
    juce::AudioProcessorParameter* moduleBypass = nullptr;
};
