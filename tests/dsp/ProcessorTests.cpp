#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/Processor.h"

#include "ProbeProcessors.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{
/** A processor with a bool "bypass" and a float "level", recording every
    parameterValueChanged call the way effects apply their parameters. */
class Probe : public zufx::Processor,
              public juce::AudioProcessorParameter::Listener
{
public:
    Probe (int numInputs = 1, int numOutputs = 1)
        : zufx::Processor (numInputs, numOutputs)
    {
        bypass = new juce::AudioParameterBool (juce::ParameterID ("bypass", 1), "Bypass", false);
        level = new juce::AudioParameterFloat (juce::ParameterID ("level", 1), "Level", 0.0f, 1.0f, 0.5f);
        addParameter (bypass);
        addParameter (level);
        bypass->addListener (this);
        level->addListener (this);
    }

    ~Probe() override
    {
        bypass->removeListener (this);
        level->removeListener (this);
    }

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void reset() override {}

    void parameterValueChanged (int index, float) override { changedIndices.add (index); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterBool* bypass;
    juce::AudioParameterFloat* level;
    juce::Array<int> changedIndices;
};

struct AcceptAll : zufx::Processor::PresetLoadContext
{
    bool shouldLoadParameter (juce::AudioProcessorParameter*) override { return true; }
    std::unique_ptr<PresetLoadContext> createNestedContext() override { return nullptr; }
};

struct RefuseAll : AcceptAll
{
    bool shouldLoadParameter (juce::AudioProcessorParameter*) override { return false; }
};

struct RecordingListener : zufx::Processor::Listener
{
    void parameterActiveChanged (juce::AudioProcessorParameter* p) override { activeChanges.add (p); }
    void presetLoaded() override { ++presetsLoaded; }

    juce::Array<juce::AudioProcessorParameter*> activeChanges;
    int presetsLoaded = 0;
};

std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    auto xml = juce::parseXML (juce::String (text));
    EXPECT_NE (xml, nullptr);
    return xml;
}
} // namespace

TEST (Processor, NewProcessorHasDefaultsAndNamedStereoBuses)
{
    Probe p;
    EXPECT_EQ (p.getName(), "ZUFX processor");
    EXPECT_TRUE (p.getTag().isEmpty());
    EXPECT_EQ (p.getNodeId(), 0xdeadbeefu);
    EXPECT_EQ (p.getRootProcessor(), nullptr);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input 0");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output 0");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_TRUE (p.getInputName (0).isEmpty());
    EXPECT_TRUE (p.getOutputName (0).isEmpty());
    EXPECT_EQ (p.getNumPrograms(), 0);
    EXPECT_FALSE (p.acceptsMidi());

    Probe sideChained (2, 3);
    EXPECT_EQ (sideChained.getBus (true, 1)->getName(), "Input 1");
    EXPECT_EQ (sideChained.getBus (false, 2)->getName(), "Output 2");
    EXPECT_EQ (sideChained.getTotalNumInputChannels(), 4);
    EXPECT_EQ (sideChained.getInputName (0), "Input channels 0/1");
    EXPECT_EQ (sideChained.getInputName (2), "Input channels 2/3");
    EXPECT_EQ (sideChained.getOutputName (4), "Output channels 4/5");
}

TEST (Processor, SupportsOnlyItsOwnStereoLayout)
{
    using Set = juce::AudioChannelSet;
    Probe p (2, 1);

    struct Case
    {
        juce::Array<Set> inputs, outputs;
        bool supported;
    };
    const Case cases[] = {
        {{Set::stereo(), Set::stereo()}, {Set::stereo()}, true},
        {{Set::stereo(), Set::mono()}, {Set::stereo()}, false},
        {{Set::stereo(), Set::stereo()}, {Set::mono()}, false},
        {{Set::stereo()}, {Set::stereo()}, false},
        {{Set::stereo(), Set::stereo(), Set::stereo()}, {Set::stereo()}, false},
        {{Set::stereo(), Set::stereo()}, {Set::stereo(), Set::stereo()}, false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported);
    }
}

TEST (Processor, SetTagReachesProcessorsInsideNestedGraphs)
{
    zufx::Graph outer;
    auto* inner = new zufx::Graph();
    auto* deep = new Probe();
    outer.addProcessor (inner);
    inner->addProcessor (deep);

    outer.setTag ("Dyn");
    EXPECT_EQ (inner->getTag(), "Dyn");
    EXPECT_EQ (deep->getTag(), "Dyn");

    deep->setName ("compA");
    EXPECT_EQ (deep->getName(), "compA");
    EXPECT_EQ (inner->getName(), "ZUFX processor") << "setName touches no other processor";
}

TEST (Processor, LoadPresetSetsParametersByIdFromTheirDisplayText)
{
    Probe p;
    RecordingListener listener;
    p.addListener (&listener);

    auto xml = parse (R"(<Processor name="dynamicsHPF">
                            <Parameter id="bypass" value="On"/>
                            <Other id="level" value="0.25" extra="ignored"/>
                            <Parameter id="unknown" value="7"/>
                         </Processor>)");

    RefuseAll refuse;
    p.loadPreset (*xml, refuse);
    EXPECT_FALSE (p.bypass->get());
    EXPECT_FLOAT_EQ (p.level->get(), 0.5f);
    EXPECT_TRUE (p.changedIndices.isEmpty());
    EXPECT_EQ (listener.presetsLoaded, 1);

    AcceptAll accept;
    p.loadPreset (*xml, accept);
    EXPECT_TRUE (p.bypass->get());
    EXPECT_FLOAT_EQ (p.level->get(), 0.25f);
    EXPECT_EQ (p.changedIndices, (juce::Array<int>{0, 1})) << "applied at once, in parameter order";
    EXPECT_EQ (listener.presetsLoaded, 2);

    p.removeListener (&listener);
}

TEST (Processor, LoadPresetAddressesChildrenByIndexAndSkipsBadIndices)
{
    zufx::Graph graph;
    auto* first = new Probe();
    auto* second = new Probe();
    graph.addProcessor (first);
    graph.addProcessor (second);

    auto xml = parse (R"(<Processor name="g" numChildren="2">
                            <Parameter id="mute" value="On"/>
                            <Processor childIndex="1"><Parameter id="level" value="0.75"/></Processor>
                            <Processor><Parameter id="level" value="0.1"/></Processor>
                            <Processor childIndex="2"><Parameter id="level" value="0.2"/></Processor>
                            <Processor childIndex="-1"><Parameter id="level" value="0.3"/></Processor>
                            <Processor childIndex="x"><Parameter id="level" value="0.4"/></Processor>
                         </Processor>)");
    AcceptAll accept;
    graph.loadPreset (*xml, accept);

    EXPECT_TRUE (graph.getMuteParameter()->get());
    EXPECT_FLOAT_EQ (first->level->get(), 0.5f);
    EXPECT_FLOAT_EQ (second->level->get(), 0.75f);

    // Without "numChildren" nested elements are not looked at.
    xml->removeAttribute ("numChildren");
    xml->getChildElement (1)->getChildElement (0)->setAttribute ("value", "0.6");
    graph.loadPreset (*xml, accept);
    EXPECT_FLOAT_EQ (second->level->get(), 0.75f);
}

TEST (Processor, ControlInputNamesAndParameterActiveFlags)
{
    Probe p;
    EXPECT_EQ (p.getControlInputName (256), "Bypass");
    EXPECT_EQ (p.getControlInputName (257), "Level");
    EXPECT_EQ (p.getControlInputName (258), "ERROR");
    EXPECT_EQ (p.getControlInputName (3), "Control input 3");
    EXPECT_FALSE (p.isValidControlInput (256));
    EXPECT_FALSE (p.isValidControlOutput (0));

    RecordingListener listener;
    p.addListener (&listener);
    p.setParameterActive (1, true);
    EXPECT_TRUE (listener.activeChanges.isEmpty()) << "already active";
    p.setParameterActive (1, false);
    p.setParameterActive (1, false);
    EXPECT_EQ (listener.activeChanges, (juce::Array<juce::AudioProcessorParameter*>{p.level}));
    EXPECT_FALSE (p.isParameterActive (1));
    EXPECT_TRUE (p.isParameterActive (7));
    p.removeListener (&listener);
}

// The audio thread marks parameters and applies presets while the message thread
// adds and removes listeners: under ThreadSanitizer a shared list would race, and a
// listener that stays throughout hears every change.
TEST (Processor, ListenersComeAndGoWhileAnotherThreadMarksParameters)
{
    Probe p;
    RecordingListener steady;
    p.addListener (&steady);

    constexpr int toggles = 2000;
    const zufx::Processor::PresetWrites presetEnd{{&p, nullptr, 0.0f}};
    std::atomic<bool> done{false};
    std::thread audio ([&]
                       {
        for (int i = 0; i < toggles; ++i)
        {
            p.setParameterActive (1, i % 2 != 0);
            zufx::Processor::applyPresetWrites (presetEnd);
        }
        done = true; });

    std::array<RecordingListener, 3> passing;
    while (!done.load())
        for (auto& l : passing)
        {
            p.addListener (&l);
            p.removeListener (&l);
        }
    audio.join();

    EXPECT_EQ (steady.activeChanges.size(), toggles);
    EXPECT_EQ (steady.presetsLoaded, toggles);
    EXPECT_TRUE (p.isParameterActive (1));
    p.removeListener (&steady);
}
