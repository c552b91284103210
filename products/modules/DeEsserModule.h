#pragma once

#include "Module.h"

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
    single-module de-esser owns it alone. It has no modes and no trim, and
    stays out of the signal while its amount is near 0. */
class DeEsserModule : public Module
{
public:
    /** The suite's Dynamics tag. */
    static constexpr const char* tag = "Dyn";

    DeEsserModule() noexcept
        : Module (tag)
    {
    }

    /** Host parameter ids and names, the same in the suite and the single de-esser. */
    struct Ids
    {
        static constexpr const char* amount = "deesser_amount";
        static constexpr const char* frequency = "deesser_freq";
    };
    static constexpr const char* amountName = "De-Esser Amount";
    static constexpr const char* frequencyName = "De-Esser Frequency";

    /** 0 to 1 shown as a whole percentage, default 0. */
    static std::unique_ptr<juce::AudioParameterFloat> makeAmountParameter();
    /** 1 to 10 kHz on a logarithmic range, default 5.2, shown with three characters. */
    static std::unique_ptr<juce::AudioParameterFloat> makeFrequencyParameter();

    struct Parameters
    {
        juce::AudioParameterFloat* amount = nullptr;
        juce::AudioParameterFloat* frequency = nullptr;
    };

    void build (zufx::Graph& parent, const Parameters& parameters);

    /** The gain-reduction meter, for the view that shows it (a view listens to
        it, so it comes writable); null until the build. */
    zufx::VolumeMeter* getMeter() const noexcept { return meterAt (0); }

    /** The nodes, read-only and named like the nodes; null until the build (tests, checks). */
    struct Nodes
    {
        const zufx::Graph* deEsserGraph;
        const zufx::IIRFilter* deEsserSplitFilter;
        const zufx::IIRFilter* deEsserSidechainFilter;
        const zufx::Compressor* deEsserCompressor;
        const zufx::VolumeMeter* deEsserMeter;
        const zufx::PhaseInverter* deEsserInverter;
        const zufx::ParamMapper* deEsserParamMapper;
        const zufx::ParamMapper* deEsserFreqParamMapper;
    };
    Nodes nodes() const noexcept;

private:
    // Nodes
    zufx::Graph* deEsserGraph = nullptr;
    zufx::IIRFilter* deEsserSplitFilter = nullptr;
    zufx::IIRFilter* deEsserSidechainFilter = nullptr;
    zufx::Compressor* deEsserCompressor = nullptr;
    zufx::VolumeMeter* deEsserMeter = nullptr;
    zufx::PhaseInverter* deEsserInverter = nullptr;
    zufx::ParamMapper* deEsserParamMapper = nullptr;
    zufx::ParamMapper* deEsserFreqParamMapper = nullptr;
};
