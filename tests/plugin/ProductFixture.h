#pragma once

#include "TestProductProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace kelotest
{
/** The test product with its timer ticks and host type in the test's hands. */
class ProbeProduct : public TestProductProcessor
{
public:
    using KeloAudioProcessor::hostType;
    using KeloAudioProcessor::timerCallback;

    void tick (int times)
    {
        for (int i = 0; i < times; ++i)
            timerCallback();
    }
};

/** A prepared, initialised test product whose output trim is at 0 dB, so the
    graph passes its input unchanged. */
class ProductFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        product = std::make_unique<ProbeProduct>();
        product->init();
    }

    void TearDown() override
    {
        product.reset();
        pumpMessages (5);
    }

    void prepare (double sampleRate, int blockSize, int numInputs = 2)
    {
        product->setPlayConfigDetails (numInputs, 2, sampleRate, blockSize);
        product->prepareToPlay (sampleRate, blockSize);
        setUnity();
    }

    void setUnity()
    {
        setPlain (*product->outputTrim->gain, 0.0f);
    }

    static void setPlain (juce::RangedAudioParameter& parameter, float plainValue)
    {
        const auto value = parameter.convertTo0to1 (plainValue);
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    }

    /** Processes numBlocks blocks of a constant on both channels; returns the last block. */
    juce::AudioBuffer<float> run (int numBlocks, int blockSize, float level = 0.5f)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, blockSize);
            product->processBlock (buffer, midi);
        }
        return buffer;
    }

    std::unique_ptr<ProbeProduct> product;
};
} // namespace kelotest
