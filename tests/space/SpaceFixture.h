#pragma once

#include "products/space/KeloSpaceAudioProcessor.h"
#include "support/GraphTestSupport.h"
#include "support/ProcessorFixture.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace kelotest
{
/** One initialised Kelo Space processor per test, with helpers that act as a
    host would and read node parameters. */
class SpaceFixture : public ProcessorFixture<KeloSpaceAudioProcessor>
{
protected:
    static bool isOn (const zufx::Processor* node, const juce::String& id) { return param (node, id).getValue() >= 0.5f; }

    void prepare (double sampleRate, int blockSize) const
    {
        space->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        space->prepareToPlay (sampleRate, blockSize);
    }

    std::unique_ptr<KeloSpaceAudioProcessor>& space = processor;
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
