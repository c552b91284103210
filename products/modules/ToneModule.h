#pragma once

#include "Module.h"
#include "ParameterSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace zufx
{
class Compressor;
class Gain;
class Graph;
class IIRFilter;
class ParamMapper;
} // namespace zufx

class FFTDisplay;

/** The Tone module: six equaliser bands in series with the analyser tapped
    after them, and the air exciter beside them on the module input, both
    summed into the trim. The switchable low- and high-pass filters around it
    belong to the product's frame, not to the module. Besides its mode it has
    an air mode, a second preset switch of its own. */
class ToneModule : public Module
{
public:
    static constexpr const char* tag = "Tone";

    ToneModule() noexcept
        : Module (tag)
    {
    }

    /** Host parameter ids: stored in every state and preset of the suite and Kelo Tone. */
    struct Ids
    {
        static constexpr const char* low = "tone_low";
        static constexpr const char* mid = "tone_mid";
        static constexpr const char* high = "tone_high";
        static constexpr const char* lowFrequency = "tone_low_freq";
        static constexpr const char* midFrequency = "tone_mid_freq";
        static constexpr const char* highFrequency = "tone_high_freq";
        static constexpr const char* lpf = "tone_lpf";
        static constexpr const char* hpf = "tone_hpf";
        static constexpr const char* exciterGain = "tone_exciter_gain";
        static constexpr const char* airMode = "airMode";
    };
    static constexpr FloatParameterSpec lowParameter{Ids::low, "Tone Low", -1.0f, 1.0f, 0.0f, FloatParameterSpec::signedPercent};
    static constexpr FloatParameterSpec midParameter{Ids::mid, "Tone Mid", -1.0f, 1.0f, 0.0f, FloatParameterSpec::signedPercent};
    static constexpr FloatParameterSpec highParameter{Ids::high, "Tone High", -1.0f, 1.0f, 0.0f, FloatParameterSpec::signedPercent};
    static constexpr FloatParameterSpec lowFrequencyParameter{Ids::lowFrequency, "Tone Low Freq", -1.0f, 1.0f, 0.0f, FloatParameterSpec::signedPercent};
    static constexpr FloatParameterSpec midFrequencyParameter{Ids::midFrequency, "Tone Mid Freq", -1.0f, 1.0f, 0.0f, FloatParameterSpec::signedPercent};
    static constexpr FloatParameterSpec highFrequencyParameter{Ids::highFrequency, "Tone High Freq", -1.0f, 1.0f, 0.0f, FloatParameterSpec::signedPercent};
    // Meta: either filter knob may move the other.
    static constexpr FloatParameterSpec lpfParameter{Ids::lpf, "LPF Freq", 0.0f, 1.0f, 1.0f, FloatParameterSpec::percent, true};
    static constexpr FloatParameterSpec hpfParameter{Ids::hpf, "HPF Freq", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent, true};
    static constexpr FloatParameterSpec exciterGainParameter{Ids::exciterGain, "Air Amount", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};

    /** "Modern" or "Vintage"; version hint 2: the air mode came after the first release. */
    static std::unique_ptr<juce::AudioParameterChoice> makeAirModeParameter();

    /** The modes in selector order; productPrefix names the product's own presets. */
    static juce::Array<ModeInfo> modeList (const juce::String& productPrefix);

    /** The band pairs' names in the mapper node names ("eqParamMapper[tone_low]"). */
    static constexpr std::array<const char*, 3> bandPairNames{Ids::low, Ids::mid, Ids::high};

    struct Parameters
    {
        juce::AudioParameterFloat* low = nullptr;
        juce::AudioParameterFloat* mid = nullptr;
        juce::AudioParameterFloat* high = nullptr;
        juce::AudioParameterFloat* lowFrequency = nullptr;
        juce::AudioParameterFloat* midFrequency = nullptr;
        juce::AudioParameterFloat* highFrequency = nullptr;
        juce::AudioParameterFloat* airAmount = nullptr;
        juce::AudioParameterFloat* trim = nullptr;
    };

    /** eqListener hears every change of an equaliser band (for the curve view). */
    void build (zufx::Graph& parent, const Parameters& parameters, ModePresets modePresets,
                ModePresets airModePresets, juce::ChangeListener& eqListener);

    /** Applies the air mode's preset; a no-op until the build. */
    void updateAirMode();

    /** Multiplies the six bands' response into magnitudes (one per frequency), each
        band while its display is on and it plays; for the curve view, after the build. */
    void multiplyBandResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes) const;

    /** The analyser tapped after the bands, for the view that draws it and sets its
        display area; null until the build. */
    FFTDisplay* getAnalyser() const noexcept { return eqFFTDisplay; }

    /** The nodes, read-only and named like the nodes; null until the build (tests, checks). */
    struct Nodes
    {
        const zufx::Graph* toneGraph;
        std::array<const zufx::IIRFilter*, 6> eqBand;
        const FFTDisplay* eqFFTDisplay;
        std::array<const zufx::ParamMapper*, 3> eqParamMapper;
        std::array<const zufx::ParamMapper*, 3> eqFreqParamMapper;
        const zufx::Graph* exciterGraph;
        const zufx::Gain* exciterGain;
        const zufx::IIRFilter* exciterFilterA;
        const zufx::IIRFilter* exciterFilterB;
        const zufx::Compressor* exciterCompressorC;
        const zufx::Compressor* exciterCompressorD;
        const zufx::Compressor* exciterCompressorE;
        const zufx::ParamMapper* exciterParamMapper;
        const zufx::Gain* toneTrim;
    };
    Nodes nodes() const noexcept;

private:
    // Nodes
    zufx::Graph* toneGraph = nullptr;
    std::array<zufx::IIRFilter*, 6> eqBand{};
    FFTDisplay* eqFFTDisplay = nullptr;
    std::array<zufx::ParamMapper*, 3> eqParamMapper{};
    std::array<zufx::ParamMapper*, 3> eqFreqParamMapper{};
    zufx::Graph* exciterGraph = nullptr;
    zufx::Gain* exciterGain = nullptr;
    zufx::IIRFilter* exciterFilterA = nullptr;
    zufx::IIRFilter* exciterFilterB = nullptr;
    zufx::Compressor* exciterCompressorC = nullptr;
    zufx::Compressor* exciterCompressorD = nullptr;
    zufx::Compressor* exciterCompressorE = nullptr;
    zufx::ParamMapper* exciterParamMapper = nullptr;
    zufx::Gain* toneTrim = nullptr;

    void buildExciter();

    Parameters parameters;
    ModePresets airModePresets;
};
