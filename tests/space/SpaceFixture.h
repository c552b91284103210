#pragma once

#include "products/space/KeloSpaceAudioProcessor.h"
#include "support/GraphTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kelotest
{
/** One initialised Kelo Space processor per test, with helpers that act as a
    host would and read node parameters. */
class SpaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        space = std::make_unique<KeloSpaceAudioProcessor>();
        space->init();
    }

    void TearDown() override
    {
        space.reset();
        pumpMessages (5);
    }

    juce::RangedAudioParameter& host (const juce::String& id) const
    {
        auto* p = space->valueTreeState->getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no host parameter " + id).toStdString());
        return *p;
    }

    /** Sets a host parameter to a plain value, with notification. */
    void setHost (const juce::String& id, float plainValue) const
    {
        auto& p = host (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    static juce::RangedAudioParameter& param (zufx::Processor* node, const juce::String& id)
    {
        if (node == nullptr)
            throw std::runtime_error ("no node");
        auto* p = node->findParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id + " on " + node->getName()).toStdString());
        return *p;
    }

    static float plain (zufx::Processor* node, const juce::String& id)
    {
        auto& p = param (node, id);
        return p.convertFrom0to1 (p.getValue());
    }

    static bool isOn (zufx::Processor* node, const juce::String& id) { return param (node, id).getValue() >= 0.5f; }

    void prepare (double sampleRate, int blockSize) const
    {
        space->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        space->prepareToPlay (sampleRate, blockSize);
    }

    std::unique_ptr<KeloSpaceAudioProcessor> space;
};

/** A host that reports a fixed tempo. */
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedTempoPlayHead (double beatsPerMinute)
        : bpm (beatsPerMinute)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

    double bpm;
};
} // namespace kelotest
