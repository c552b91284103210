#pragma once

#include "Module.h"
#include "ParameterSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zufx
{
class Chorus;
class Crossover;
class DoubleDynamics;
class Gain;
class GainDB;
class Graph;
class IIRFilter;
class ParamMapper;
class Phaser;
class PitchShifter;
class StereoGain;
class Waveshaper;
} // namespace zufx

/** The SFX module: the dry path and four effect branches in parallel, summed
    into the telephone band-pass, then the multiband enhancer and the trim.
    Every effect of every mode exists all the time; a mode's preset mutes,
    bypasses and sets them, and the SFX knob moves seven level gains at once. */
class SfxModule : public Module
{
public:
    static constexpr const char* tag = "Sfx";

    SfxModule() noexcept
        : Module (tag)
    {
    }

    /** Host parameter ids: stored in every state and preset of the suite and Kelo SFX. */
    struct Ids
    {
        static constexpr const char* control = "sfx_control";
        static constexpr const char* enhance = "enhance";
    };
    static constexpr FloatParameterSpec controlParameter{Ids::control, "SFX Knob", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};
    static constexpr FloatParameterSpec enhanceParameter{Ids::enhance, "Enhance", 0.0f, 1.0f, 0.0f, FloatParameterSpec::percent};

    /** The modes in selector order; productPrefix names the product's own presets. */
    static juce::Array<ModeInfo> modeList (const juce::String& productPrefix);

    struct Parameters
    {
        juce::AudioParameterFloat* control = nullptr;
        juce::AudioParameterFloat* enhance = nullptr;
        juce::AudioParameterFloat* trim = nullptr;
    };

    /** withTrim false leaves out sfxTrim: the enhancer then feeds the module's
        output itself (Kelo SFX has no trim). */
    void build (zufx::Graph& parent, const Parameters& parameters, ModePresets modePresets, bool withTrim = true);

    /** The enhancer leaves the signal while its knob is near 0; a mode's preset may undo it. */
    void updateEnhanceBypass();

    /** The nodes, read-only and named like the nodes; null until the build (tests, checks). */
    struct Nodes
    {
        const zufx::Graph* sfxGraph;
        const zufx::Graph* widenerGraph;
        const zufx::Gain* widenerLevel;
        const zufx::PitchShifter* widenerPitch1;
        const zufx::StereoGain* widenerGain1;
        const zufx::PitchShifter* widenerPitch2;
        const zufx::StereoGain* widenerGain2;
        const zufx::IIRFilter* widenerLPF;
        const zufx::Graph* saturationGraph;
        const zufx::Waveshaper* saturationWaveshaper;
        const zufx::IIRFilter* saturationLPF;
        const zufx::IIRFilter* saturationHPF;
        const zufx::Gain* saturationLevel;
        const zufx::Graph* chorusGraph;
        const zufx::Gain* chorusLevel;
        const zufx::IIRFilter* chorusHPF;
        const zufx::Chorus* chorus;
        const zufx::Graph* phaserGraph;
        const zufx::Gain* phaserLevel;
        const zufx::Phaser* phaser;
        const zufx::Gain* phaserOutputGain;
        const zufx::Graph* telephoneGraph;
        const zufx::Gain* telephoneDry;
        const zufx::Gain* telephoneWet;
        const zufx::IIRFilter* telephoneHPF;
        const zufx::IIRFilter* telephoneLPF;
        const zufx::GainDB* sfxDryPath;
        const zufx::Gain* sfxTrim; // null when built without
        const zufx::ParamMapper* sfxParamMapper;

        // Multiband enhancer (inside sfxGraph)
        const zufx::Graph* multibandGraph;
        const zufx::Crossover* crossover;
        const zufx::DoubleDynamics* dynLow;
        const zufx::DoubleDynamics* dynMid;
        const zufx::DoubleDynamics* dynHigh;
        const zufx::ParamMapper* enhanceParamMapper;
    };
    Nodes nodes() const noexcept;

private:
    // Nodes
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
    zufx::Gain* sfxTrim = nullptr; // null when built without
    zufx::ParamMapper* sfxParamMapper = nullptr;

    // Multiband enhancer (inside sfxGraph)
    zufx::Graph* multibandGraph = nullptr;
    zufx::Crossover* crossover = nullptr;
    zufx::DoubleDynamics* dynLow = nullptr;
    zufx::DoubleDynamics* dynMid = nullptr;
    zufx::DoubleDynamics* dynHigh = nullptr;
    zufx::ParamMapper* enhanceParamMapper = nullptr;

    void buildBranches();
    void buildMultiband();
    void afterModePreset() override { updateEnhanceBypass(); }

    Parameters parameters;

    juce::AudioProcessorParameter* multibandBypass = nullptr;
};
