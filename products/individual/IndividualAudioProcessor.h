#pragma once

#include "dsp/ParameterBuilders.h"
#include "plugin/KeloAudioProcessor.h"
#include "plugin/ModeInfo.h"

#include "products/modules/ResolvedModePresets.h"

#include <vector>

namespace zufx
{
class Gain;
class Graph;
class VolumeMeter;
} // namespace zufx

/** The processor base of every single-module deliverable (Kelo Space, Tone,
    SFX and Comp with all its stages, Kelo DS with none). It puts what
    the five share between KeloAudioProcessor and the product: the input and
    output gain stages with their meters, the "mode" parameter built from the
    product's mode list, the mode's background preset on every mode change,
    the translation of modes stored before plugin version 1, and latency
    reporting switched off for the instance's whole life.

    A product derives from it and:
    - implements getModeList (the modes in selector order; at least one);
    - overrides createParameters and buildGraph, calling these first; the
      parameter order is then globalEnable, input_gain, output_gain, mode, own;
    - wires inputGain, inputMeter, outputGain, outputMeter (created, never
      connected, by buildGraph) into its signal path, and ends its buildGraph
      with finishBuild (tags, "global" and on-load presets, every parameter once);
    - may override parameterValueChanged (call this first) and
      loadBackgroundPresetForMode (call this first, then add its own work);
    - hands the module's meters its editor shows to addViewedMeter, so that
      they, like the input and output meters, run only while an editor is open.
    A product whose graph is a suite module's builds it with that module's
    class (products/modules) and hands it an empty ModePresets: modes are the
    base's business here (an override of loadBackgroundPresetForMode may then
    call the module's updateMode, which only puts back what a preset undoes).
    Its plug-in entry constructs it and calls init (see cmake/KeloSingleModule.cmake).

    Constructed with Stages::none (Kelo DS), the class keeps its place but
    adds no parameters, nodes or modes: createParameters adds nothing,
    buildGraph only names the root "graph", and the handlers find nothing of
    theirs; the product adds and wires everything itself. */
class IndividualAudioProcessor : public KeloAudioProcessor
{
public:
    /** Host parameter ids: stored in every state and preset (the gains' are
        GainParameters'). */
    struct Ids
    {
        static constexpr const char* mode = "mode";
    };

    /** Node names: background presets address the nodes by them. */
    struct NodeNames
    {
        static constexpr const char* root = "graph";
        static constexpr const char* inputGain = "inputGain";
        static constexpr const char* inputMeter = "inputMeter";
        static constexpr const char* outputGain = "outputGain";
        static constexpr const char* outputMeter = "outputMeter";
    };

    /** Tag of the root graph and every node outside the product's module. */
    static constexpr const char* globalTag = "Global";
    /** Background preset every single-module product applies first. */
    static constexpr const char* globalPresetName = "global";

    /** What the base adds to its product. */
    enum class Stages
    {
        gainsMetersAndModes, // the input and output gains with their meters, and "mode"
        none                 // nothing: the product brings every parameter and node
    };

    explicit IndividualAudioProcessor (Stages stages = Stages::gainsMetersAndModes);
    ~IndividualAudioProcessor() override;

    /** A state older than plugin version 1 stored the mode as its legacyIndex;
        this turns it into the mode's position. Everything else: the base's rule. */
    juce::String translatePresetValue (juce::AudioProcessorParameterWithID* parameter,
                                       const juce::String& storedValue,
                                       bool fromPreset,
                                       int pluginVersion) override;

    /** Gains forwarded to their nodes only when they differ; a mode change
        (repeated ones too) loads the mode's preset. Any thread; takes no lock. */
    void parameterValueChanged (int parameterIndex, float newValue) override;

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;

    bool hasGainsMetersAndModes() const noexcept { return stages == Stages::gainsMetersAndModes; }

    /** The product's modes in selector order, built afresh on each call; read once, by
        createParameters. A product with the base's stages gives at least one. */
    virtual juce::Array<ModeInfo> getModeList() { return {}; }

    /** Applies the mode's background preset at once, on the calling thread; an
        index outside the list or a mode without a preset loads nothing. */
    virtual void loadBackgroundPresetForMode (int modeIndex);

    /** The meters an editor shows (the input and output meters, and any a product
        adds with addViewedMeter) follow the signal only while an editor is open:
        it calls this with true as it opens and false as it closes (message
        thread). Unviewed, their nodes pass the audio on untouched. */
    void setMetersViewed (bool viewed);

    //==============================================================================
    // Null until init has run createParameters and buildGraph.
    juce::AudioParameterFloat* inputGainParameter = nullptr;
    juce::AudioParameterFloat* outputGainParameter = nullptr;
    juce::AudioParameterChoice* modeParameter = nullptr;
    /** Handed to every mode-preset load; empty (accept everything) unless a product sets it. */
    ParameterFilter parameterFilter;
    juce::Array<ModeInfo> modeList;

    /** The gain stages and their meters, read-only (tests, checks); null until init. */
    struct GainNodes
    {
        const zufx::Gain* inputGain;
        const zufx::Gain* outputGain;
        const zufx::VolumeMeter* inputMeter;
        const zufx::VolumeMeter* outputMeter;
    };
    GainNodes getGainNodes() const noexcept { return {inputGain, outputGain, inputMeter, outputMeter}; }

    /** The level meters at the input and the output, for the views that show them (a
        view listens to a meter, so they come writable); null until init. */
    zufx::VolumeMeter* getInputMeter() const noexcept { return inputMeter; }
    zufx::VolumeMeter* getOutputMeter() const noexcept { return outputMeter; }

protected:
    // Made by buildGraph, for the product to wire; null until then.
    zufx::Gain* inputGain = nullptr;
    zufx::Gain* outputGain = nullptr;
    zufx::VolumeMeter* inputMeter = nullptr;
    zufx::VolumeMeter* outputMeter = nullptr;

    /** Adds a parameter to a product's layout and points member at it. */
    template <typename Parameter>
    static void addParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, Parameter*& member,
                              std::unique_ptr<Parameter> parameter)
    {
        member = parameter.get();
        layout.add (std::move (parameter));
    }

    /** A meter of the product's editor, a node of graph, to follow the signal only
        while an editor is open (see setMetersViewed); for a product's buildGraph. */
    void addViewedMeter (zufx::Graph& graph, zufx::VolumeMeter* meter);

    /** Adds a float parameter whose stored id has version 1 (see addParameter). */
    static void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, juce::AudioParameterFloat*& member,
                          const char* id, const char* name, juce::NormalisableRange<float> range, float defaultValue,
                          const juce::AudioParameterFloatAttributes& attributes,
                          zufx::HostScale hostScale = zufx::HostScale::plain);

    /** The end of every product's buildGraph: "Global" on the whole tree, then
        moduleTag on moduleRoots (and so their subtrees); the "global" preset and
        onLoadPresetName (when not empty); then every host parameter once, in
        index order, to parameterValueChanged with -1, so the handlers apply the
        current values (gains, the default mode's preset, automatic bypasses).
        The host's bypass (getBypassParameter) is left out: no product handles it. */
    void finishBuild (const juce::String& moduleTag,
                      const juce::Array<zufx::Processor*>& moduleRoots,
                      const juce::String& onLoadPresetName);

private:
    const Stages stages;

    // The mode presets are resolved once the tree is built and tagged, so a
    // mode change (host automation may make it on the audio thread) only
    // writes values: no text, lookup or allocation.
    ResolvedModePresets resolvedModePresets{backgroundPresets};
    std::vector<int> modeSlots; // per mode; -1 for a mode without a preset
    bool modePresetsResolved = false;

    int meterViewers = 0;
    std::vector<std::pair<zufx::Graph*, zufx::VolumeMeter*>> viewedMeters;
    void bypassUnviewedMeters();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndividualAudioProcessor)
};
