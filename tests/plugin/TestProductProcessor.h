#pragma once

#include "plugin/KeloAudioProcessor.h"

#include <atomic>
#include <functional>

namespace kelotest
{
/** A stereo gain stage with a "gain" (dB) and a "flag" parameter; counts its
    resets and blocks so that tests can see what the base does to the graph. */
class TestGainProcessor : public zufx::Processor
{
public:
    TestGainProcessor();

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    using zufx::Processor::processBlock;
    void reset() override { ++resets; }

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterBool* flag = nullptr;
    std::atomic<int> resets{0};
    std::atomic<int> blocks{0};
    std::function<void()> duringBlock; // called inside each block, when set
};

/** A product on the plug-in base, used in-process by the unit tests and built as
    a real VST3 bundle for the hosted tests. Graph: input -> dynamicsGraph
    ("Dyn": drive) -> untaggedGain (no tag) -> outputTrim ("Global") -> output;
    "global" is applied when the graph is built, "mode" loads a background preset
    and "test_gain" drives untaggedGain. */
class TestProductProcessor : public KeloAudioProcessor
{
public:
    static constexpr const char* gainId = "test_gain";
    static constexpr const char* modeId = "mode";
    static constexpr const char* switchId = "test_switch";
    static constexpr const char* unsavedId = "test_unsaved";

    TestProductProcessor();

    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    bool isParameterSavedInPreset (int parameterIndex) override;
    bool setStateFromXml (const juce::XmlElement& xml, bool fromPreset) override;
    juce::AudioProcessorEditor* createEditor() override;

    static juce::StringArray modeNames() { return {"CLEAN", "WARM", "MEGA"}; }
    static juce::StringArray modePresets() { return {"", "Dyn_Warm", "MegaMod"}; }

    juce::AudioParameterFloat* gainParameter = nullptr;
    juce::AudioParameterChoice* modeParameter = nullptr;
    juce::AudioParameterBool* switchParameter = nullptr;
    juce::AudioParameterFloat* unsavedParameter = nullptr;

    zufx::Graph* dynamicsGraph = nullptr;
    TestGainProcessor* drive = nullptr;
    TestGainProcessor* untaggedGain = nullptr;
    TestGainProcessor* outputTrim = nullptr;

    std::atomic<int> parameterChanges{0};
    /** When set, a state that passes its check is refused all the same. */
    bool refuseCheckedStates = false;
};
} // namespace kelotest
