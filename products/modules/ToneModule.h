#pragma once

#include "Module.h"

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

    /** The band pairs' names in the mapper node names ("eqParamMapper[tone_low]"). */
    static constexpr std::array<const char*, 3> bandPairNames{"tone_low", "tone_mid", "tone_high"};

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

    //==============================================================================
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

private:
    void buildExciter();

    Parameters parameters;
    ModePresets airModePresets;
};
