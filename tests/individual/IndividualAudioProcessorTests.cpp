/*
 * Drives a fixture product through its host parameters and checks what arrives at the nodes of its
 * audio graph. A gain set on the host side is forwarded to a gain node, and a mode choice loads a
 * named preset whose effect shows as the drive node's level in decibels. Other tests cover stored
 * modes from older states, the graph's wiring and the latency told to the host. A product must be
 * constructed and then initialised before use, and prepared before it processes audio.
 */
#include "fixture/IndividualFixtureProcessor.h"

#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/VolumeMeter.h"
#include "support/GraphTestSupport.h"
#include "support/NotificationCounter.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace kelotest
{
namespace
{
using Ids = IndividualAudioProcessor::Ids;

// Takes a value in the parameter's own unit. JUCE notifies listeners even when the value is
// unchanged, which the tests of repeated values depend on.
void setPlainNotifying (juce::RangedAudioParameter& parameter, float plain)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

float nodeGain (const zufx::Gain* node)
{
    return node->getGainParameter()->get();
}

float driveDecibels (const IndividualFixtureProcessor& p)
{
    // A gain of 0 reads as -100 dB here instead of minus infinity.
    return juce::Decibels::gainToDecibels (nodeGain (p.fixtureDrive), -100.0f);
}

class IndividualBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        product = std::make_unique<IndividualFixtureProcessor>();
        product->init();
    }

    // The product goes first and the message loop runs afterwards, so that messages it left behind
    // are handled before the next test builds its own.
    void TearDown() override
    {
        product.reset();
        pumpMessages (5);
    }

    // With four modes, index 3 becomes 1.0 and index 1 a third. Selecting the current mode again
    // still notifies.
    void selectMode (int index)
    {
        product->modeParameter->setValueNotifyingHost (product->modeParameter->convertTo0to1 ((float) index));
    }

    /** Every parameter value of every node, in tree order. */
    juce::Array<float> nodeValues()
    {
        juce::Array<float> values;
        // A std::function, because the lambda has to call itself. A node's own parameters precede
        // its children's, so arrays taken from the same tree compare position by position.
        std::function<void (zufx::Processor&)> visit = [&] (zufx::Processor& node)
        {
            for (auto* parameter : node.getParameters())
                values.add (parameter->getValue());
            for (auto* child : node.getChildren())
                visit (*child);
        };
        visit (product->mainGraph);
        return values;
    }

    std::unique_ptr<IndividualFixtureProcessor> product;
};
} // namespace

//==============================================================================
TEST_F (IndividualBase, ParametersComeInTheBaseOrderThenTheProducts)
{
    const auto& parameters = product->getParameters();
    const juce::StringArray expectedIds{"globalEnable", "input_gain", "output_gain", "mode", "fixture_drive"};
    const juce::StringArray expectedNames{"Global Enable", "Input Gain", "Output Gain", "Mode", "Fixture Drive"};
    ASSERT_GE (parameters.size(), expectedIds.size());
    for (int i = 0; i < expectedIds.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr) << i;
        EXPECT_EQ (withId->getParameterID(), expectedIds[i]);
        EXPECT_EQ (withId->getName (64), expectedNames[i]);
    }

    EXPECT_EQ (product->modeParameter->choices, (juce::StringArray{"CLEAN", "WARM", "NEW", "BRIGHT"}));
    EXPECT_EQ (product->modeParameter->getIndex(), 0);
    EXPECT_EQ (product->modeList.size(), 4);
    EXPECT_EQ (product->modeList[3].presetName, "Fixture_Bright");

    for (auto* gain : {product->inputGainParameter, product->outputGainParameter})
    {
        EXPECT_FLOAT_EQ (gain->get(), 1.0f);
        EXPECT_FLOAT_EQ (gain->getNormalisableRange().start, 0.0f);
        EXPECT_NEAR (gain->getNormalisableRange().end, 3.981072f, 1.0e-6f);
        // The range is skewed: 1.0 sits in the middle, where a linear range up to 3.981072 (+12
        // dB) would put it near 0.25.
        EXPECT_NEAR (gain->convertTo0to1 (1.0f), 0.5f, 1.0e-6f);
        EXPECT_EQ (gain->getLabel(), "dB");
    }
}

TEST_F (IndividualBase, GainTextsRunFromMinusInfinityThroughNoughtToPlusTwelve)
{
    struct Case
    {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "-\xe2\x88\x9e"},
        {1.0f, "0.0"},
        {0.5011872f, "-6.0"},
        {3.981072f, "+12"},
    };
    // The expected texts hold UTF-8 bytes, hence CharPointer_UTF8. The call goes through the base
    // class because AudioParameterFloat keeps its getText override private.
    for (auto* gain : {product->inputGainParameter, product->outputGainParameter})
        for (const auto& c : cases)
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (gain)->getText (gain->convertTo0to1 (c.value), 64), juce::String (juce::CharPointer_UTF8 (c.text))) << c.value;
}

TEST_F (IndividualBase, GainsReachTheirNodesOnlyWhenTheyDiffer)
{
    struct Case
    {
        juce::AudioParameterFloat* host;
        const zufx::Gain* node;
    };
    const auto nodes = product->getGainNodes();
    for (auto c : {Case{product->inputGainParameter, nodes.inputGain}, Case{product->outputGainParameter, nodes.outputGain}})
    {
        // Silence and the top of the host's range (inside the node's +24 dB) pass unchanged.
        for (auto value : {0.0f, 3.981072f, 0.25f})
        {
            setPlainNotifying (*c.host, value);
            EXPECT_NEAR (nodeGain (c.node), c.host->get(), 1.0e-6f) << value;
        }

        // The loop left the gain at 0.25, so the first 2.0 is a real change and the second is not.
        NotificationCounter counter (*c.node->getGainParameter());
        setPlainNotifying (*c.host, 2.0f);
        EXPECT_EQ (counter.count, 1);
        setPlainNotifying (*c.host, 2.0f);
        // Calls the listener by hand with a value the parameter does not hold. The count stays at
        // 1 only if the node is compared with the parameter's real value and not with this
        // argument.
        product->parameterValueChanged (c.host->getParameterIndex(), -1.0f);
        EXPECT_EQ (counter.count, 1) << "a repeated value must notify nobody";
    }

    // Moving one gain leaves the other node alone.
    NotificationCounter outputCounter (*nodes.outputGain->getGainParameter());
    setPlainNotifying (*product->inputGainParameter, 0.7f);
    EXPECT_EQ (outputCounter.count, 0);
}

TEST_F (IndividualBase, GainsScaleTheSignal)
{
    product->setPlayConfigDetails (2, 2, 48000.0, 480);
    product->prepareToPlay (48000.0, 480);

    struct Case
    {
        float input, output, expected;
    };
    // The drive stands at 0 dB, so the expected factor is input times output: 3.981072 x 0.5 =
    // 1.990536, which turns 0.25 into 0.497634.
    const Case cases[] = {{1.0f, 1.0f, 1.0f}, {3.981072f, 0.5f, 1.990536f}, {0.0f, 1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        setPlainNotifying (*product->inputGainParameter, c.input);
        setPlainNotifying (*product->outputGainParameter, c.output);
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        for (int block = 0; block < 10; ++block) // past the glides and the start-up fade
        {
            // processBlock works in place, so the input is written afresh for each block;
            // otherwise the gains would be applied again to their own output. Ten blocks make 100
            // ms, and only the last sample is checked.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 480);
            product->processBlock (buffer, midi);
        }
        EXPECT_NEAR (buffer.getSample (0, 479), 0.25f * c.expected, 1.0e-5f) << c.input << " x " << c.output;
        EXPECT_NEAR (buffer.getSample (1, 479), 0.25f * c.expected, 1.0e-5f);
    }
    product->releaseResources();
}

TEST_F (IndividualBase, AFreshInstanceIsTaggedAndSetUpByItsPresets)
{
    EXPECT_EQ (product->mainGraph.getName(), "graph");
    EXPECT_EQ (product->mainGraph.getTag(), "Global");
    EXPECT_EQ (product->getGainNodes().inputGain->getTag(), "Global");
    EXPECT_EQ (product->getGainNodes().outputMeter->getTag(), "Global");
    EXPECT_EQ (product->fixtureGraph->getTag(), "Sfx");
    EXPECT_EQ (product->fixtureDrive->getTag(), "Sfx");

    // The product's own graph is the last child, yet the signal passes through it between the
    // input meter and the output gain: child order is not signal order.
    EXPECT_EQ (childNames (product->mainGraph), (juce::StringArray{"inputGain", "inputMeter", "outputGain", "outputMeter", "fixtureGraph"}));
    EXPECT_EQ (connectionsOf (product->mainGraph),
               stereoPairs ({{"in", 0, "inputGain", 0},
                             {"inputGain", 0, "inputMeter", 0},
                             {"inputMeter", 0, "fixtureGraph", 0},
                             {"fixtureGraph", 0, "outputGain", 0},
                             {"outputGain", 0, "outputMeter", 0},
                             {"outputMeter", 0, "out", 0}}));

    // "global", then the on-load preset; the default mode (CLEAN) loads nothing.
    EXPECT_EQ (product->getGainNodes().inputMeter->findParameter ("rmsWindow")->getCurrentValueAsText(), "20.00");
    EXPECT_EQ (product->getGainNodes().outputMeter->findParameter ("rmsWindow")->getCurrentValueAsText(), "30.00");
    EXPECT_NEAR (product->fixtureGraph->findParameter ("fadeTime")->convertFrom0to1 (product->fixtureGraph->findParameter ("fadeTime")->getValue()), 20.0f, 1.0e-3f);
    EXPECT_NEAR (driveDecibels (*product), 0.0f, 1.0e-4f);
    EXPECT_EQ (product->modeLoads, 1) << "every parameter is delivered once after the build";
}

TEST_F (IndividualBase, EveryModeChangeLoadsItsPresetAndAnEmptyNameLoadsNothing)
{
    // The three presets set different drives, so a load that did nothing would leave the previous
    // level and fail the next check.
    selectMode (1);
    EXPECT_NEAR (driveDecibels (*product), -6.0f, 0.01f);
    selectMode (3);
    EXPECT_NEAR (driveDecibels (*product), 3.0f, 0.01f);
    selectMode (2);
    EXPECT_NEAR (driveDecibels (*product), 12.0f, 0.01f);

    // The same mode again (a repeated notification) loads it again.
    setPlainNotifying (*product->fixtureDrive->getGainParameter(), 1.0f);
    // The drive was put back to 0 dB first, so 12 dB can only come from a second load.
    selectMode (2);
    EXPECT_NEAR (driveDecibels (*product), 12.0f, 0.01f);

    // CLEAN has no preset; indices outside the list load nothing either.
    setPlainNotifying (*product->fixtureDrive->getGainParameter(), 0.5f);
    // nodeValues covers the graph and not the host parameters, so the mode itself may move while
    // the arrays stay equal.
    const auto before = nodeValues();
    selectMode (0);
    // The list has four entries, so -1 and 4 lie just outside either end.
    product->loadBackgroundPresetForMode (-1);
    product->loadBackgroundPresetForMode (4);
    product->loadBackgroundPresetForMode (1000);
    EXPECT_EQ (nodeValues(), before);
}

TEST_F (IndividualBase, AParameterFilterIsHonouredOnModeLoads)
{
    // Refuses whatever it is asked about, so the preset may set nothing in the graph.
    product->parameterFilter = [] (juce::AudioProcessorParameter*)
    { return false; };
    const auto before = nodeValues();
    selectMode (1);
    EXPECT_EQ (nodeValues(), before);

    product->parameterFilter = nullptr;
    // The mode is already 1 here; the repeated notification is what loads the preset.
    selectMode (1);
    EXPECT_NEAR (driveDecibels (*product), -6.0f, 0.01f);
}

TEST_F (IndividualBase, AModeChangeMakesNoAllocation)
{
    selectMode (1); // warm everything once
    selectMode (3);
    ScopedAllocationCounter counter;
    // 1 + i % 3 runs through 1, 2 and 3, the modes that have a preset. The direct call keeps the
    // host parameter's own notification out of the count.
    for (int i = 0; i < 8; ++i)
        product->loadBackgroundPresetForMode (1 + i % 3);
    EXPECT_EQ (counter.getCount(), 0u);
}

TEST_F (IndividualBase, StoredModesTranslateByVersion)
{
    struct Case
    {
        int version;
        const char* stored;
        const char* expected;
    };
    // Legacy numbers (no version) find the mode by legacyIndex; names (a version) their position.
    const Case cases[] = {
        {0, "2", "3"},       // BRIGHT
        {0, "0", "1"},       // WARM
        {0, "1.4", "0"},     // CLEAN, rounded
        {0, "-1", "-1"},     // -1 marks NEW as newer, it is no stored number
        {0, "11", "11"},     // unknown: passed on
        {0, "junk", "junk"}, // no number: passed on, for the state's check to refuse
        {0, "2e-99999999999", "2e-99999999999"},
        {66816, "BRIGHT", "3"},
        {66816, "NEW", "2"},
        {66816, "2", "2"},
    };
    // The legacy numbers 0, 1 and 2 mean WARM, CLEAN and BRIGHT, which now stand at positions 1, 0
    // and 3. Text that matches neither a legacy number nor a name comes back unchanged, such as
    // "2" with a version. The huge negative exponent must not be read as 0, which would select
    // WARM.
    for (const auto& c : cases)
        EXPECT_EQ (product->translatePresetValue (product->modeParameter, c.stored, false, c.version), c.expected)
            << c.version << " " << c.stored;

    // Other parameters follow the base's rule, whatever the version.
    EXPECT_EQ (product->translatePresetValue (product->inputGainParameter, "2", false, 0), "2");
}

TEST_F (IndividualBase, AnOldStateSelectsTheModeItMeant)
{
    // No version is written, so the stored 2 counts as a legacy number and leads to index 3; taken
    // as a position it would select NEW.
    juce::XmlElement state ("Kelo");
    state.setAttribute ("pluginName", "Kelo Individual Fixture");
    auto* mode = state.createNewChildElement ("PARAM");
    mode->setAttribute ("id", Ids::mode);
    mode->setAttribute ("value", "2");
    product->setStateFromXml (state, false);
    EXPECT_EQ (product->modeParameter->getIndex(), 3);
    EXPECT_NEAR (driveDecibels (*product), 3.0f, 0.01f) << "the restored mode loads its preset";

    // A state of this version stores the name and comes back through it.
    auto saved = product->getStateAsXml (false);
    ASSERT_NE (saved, nullptr);
    auto* storedMode = saved->getChildByAttribute ("id", Ids::mode);
    ASSERT_NE (storedMode, nullptr);
    EXPECT_EQ (storedMode->getStringAttribute ("value"), "BRIGHT");
    // Leaves BRIGHT first, so that index 3 below has to come from the saved state.
    selectMode (0);
    product->setStateFromXml (*saved, false);
    EXPECT_EQ (product->modeParameter->getIndex(), 3);
}

TEST_F (IndividualBase, TheHostIsToldNoLatencyWhateverTheGraphDelays)
{
    product->setPlayConfigDetails (2, 2, 48000.0, 512);
    product->prepareToPlay (48000.0, 512);
    product->updateLatency();
    // Nothing is reported before ready, when the timer reports what is pending: wait for it,
    // then deliver what it posted.
    ASSERT_TRUE (pumpUntil ([&]
                            { return product->isReady(); }));
    deliverPendingWork();

    // Both graphs must report the latent node's delay; without that, the 0 told to the host would
    // prove nothing.
    EXPECT_EQ (product->fixtureGraph->getLatencySamples(), LatentNode::latencySamples);
    EXPECT_EQ (product->mainGraph.getLatencySamples(), LatentNode::latencySamples);
    EXPECT_FALSE (product->reportLatency);
    EXPECT_EQ (product->getLatencySamples(), 0);
    product->releaseResources();
}
} // namespace kelotest
