#pragma once

#include "dsp/Processor.h"

#include <atomic>
#include <vector>

// Small processors for the graph and processor tests.
namespace kelotest::probes
{
/** Sets a parameter the way the system does: plain value in, listeners told at once. */
inline void setPlain (juce::RangedAudioParameter* parameter, float plainValue)
{
    static_cast<juce::AudioProcessorParameter*> (parameter)->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Passes audio and counts what the graph asks of it. */
class CountingProcessor : public zufx::Processor
{
public:
    CountingProcessor()
        : zufx::Processor (1, 1)
    {
    }
    void prepareToPlay (double, int) override { ++prepareCount; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++processCount; }
    void reset() override { ++resetCount; }

    std::atomic<int> prepareCount{0}, processCount{0}, resetCount{0};
};

/** Adds a constant to channels 0 and 1. */
class AddConstant : public zufx::Processor
{
public:
    explicit AddConstant (float c)
        : zufx::Processor (1, 1)
        , constant (c)
    {
    }
    void prepareToPlay (double, int) override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.getWritePointer (ch)[i] += constant;
    }

    const float constant;
};

/** Delays channels 0 and 1 by a whole number of samples, times a sign, and
    reports the delay as its latency. reset clears the delay. */
class DelayProbe : public zufx::Processor
{
public:
    DelayProbe (int delaySamples, float outputSign)
        : zufx::Processor (1, 1)
        , sign (outputSign)
    {
        setDelay (delaySamples);
    }

    /** Message thread only; reports the new latency to the graph. */
    void setDelay (int delaySamples)
    {
        {
            const juce::ScopedLock sl (mutex);
            delay = delaySamples;
            for (auto& line : lines)
                line.assign ((size_t) delay + 1, 0.0f);
            position = 0;
        }
        setLatencySamples (delaySamples); // outside our own lock: it notifies the graph
    }

    void prepareToPlay (double, int) override {}
    void reset() override
    {
        const juce::ScopedLock sl (mutex);
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
        ++resetCount;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const juce::ScopedLock sl (mutex);
        ++processCount;
        const auto size = (int) lines[0].size();
        int pos = position;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            {
                auto& line = lines[(size_t) ch];
                line[(size_t) pos] = buffer.getSample (ch, i);
                buffer.setSample (ch, i, sign * line[(size_t) ((pos + size - delay) % size)]);
            }
            pos = (pos + 1) % size;
        }
        position = pos;
    }

    std::atomic<int> processCount{0}, resetCount{0};

private:
    const float sign;
    int delay = 0;
    int position = 0;
    std::vector<float> lines[2];
};
} // namespace kelotest::probes
