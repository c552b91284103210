/*
 * Checks a product that takes no stages from its base: which parameters, nodes and saved values it
 * has, which handler moves its gain, and how audio passes through it. Every test gets a newly
 * constructed and initialised processor, so the level starts at its default of 1.0. The latency
 * test also prepares the processor and waits until it is ready before sending audio.
 */
#include "product/ReducedFixtureProcessor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace kelotest
{
namespace
{
class ReducedBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        product = std::make_unique<ReducedFixtureProcessor>();
        product->init();
    }

    void TearDown() override
    {
        // The product goes first, so that any messages left by its destruction are handled before
        // the next test.
        product.reset();
        pumpMessages (5);
    }

    std::unique_ptr<ReducedFixtureProcessor> product;
};
} // namespace

TEST_F (ReducedBase, AddsNoParametersAndNoNodes)
{
    EXPECT_FALSE (product->hasGainsMetersAndModes());
    juce::StringArray ids;
    for (auto* parameter : product->getParameters())
        if (parameter != product->getBypassParameter())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                ids.add (withId->getParameterID());
    EXPECT_EQ (ids, (juce::StringArray{"globalEnable", "reduced_level"}));

    EXPECT_EQ (product->mainGraph.getName(), "graph");
    const auto children = product->mainGraph.getChildren();
    ASSERT_EQ (children.size(), 1);
    EXPECT_EQ (children[0], product->reducedGraph);
    EXPECT_EQ (product->reducedGraph->getTag(), "Dyn");
    EXPECT_EQ (product->mainGraph.getTag(), "Global");

    // Saved states hold only the product's own parameters.
    auto state = product->getStateAsXml (false);
    ASSERT_NE (state, nullptr);
    for (const auto* id : {"input_gain", "output_gain", "mode"})
        EXPECT_EQ (state->getChildByAttribute ("id", id), nullptr) << id;
    EXPECT_NE (state->getChildByAttribute ("id", "reduced_level"), nullptr);
}

TEST_F (ReducedBase, ItsHandlerLeavesTheWorkToTheProduct)
{
    // The product's knob still reaches its node through the product's handler.
    product->levelParameter->setValueNotifyingHost (product->levelParameter->convertTo0to1 (0.5f));
    // On the range 0 to 2, 0.5 travels as the normalised 0.25; the handler copies the parameter's
    // own value, so the node gets 0.5.
    EXPECT_FLOAT_EQ (product->reducedLevel->getGainParameter()->get(), 0.5f);

    const auto before = product->reducedLevel->getGainParameter()->get();
    // The qualified name skips the product's override, so only the base handler runs. The node
    // stands at 0.5, so a 1.0 passed on by the base would show.
    for (int i = 0; i < product->getParameters().size(); ++i)
        product->IndividualAudioProcessor::parameterValueChanged (i, 1.0f);
    EXPECT_EQ (product->reducedLevel->getGainParameter()->get(), before);
}

TEST_F (ReducedBase, ReportsNoLatency)
{
    EXPECT_FALSE (product->reportLatency);
    product->setPlayConfigDetails (2, 2, 48000.0, 512);
    product->prepareToPlay (48000.0, 512);
    // Nothing is reported before ready, when the timer reports what is pending: wait for it,
    // then deliver what it posted.
    ASSERT_TRUE (pumpUntil ([&]
                            { return product->isReady(); }));
    deliverPendingWork();
    EXPECT_EQ (product->getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        // The buffer is processed in place, so the input is written again for each block;
        // otherwise a gain other than 1 would compound.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 512);
        product->processBlock (buffer, midi);
    }
    EXPECT_NEAR (buffer.getSample (0, 511), 0.25f, 1.0e-5f);
    product->releaseResources();
}
} // namespace kelotest
