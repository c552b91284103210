#pragma once

#include "dsp/Processor.h"

#include "ScopedAllocationCounter.h"
#include "SignalMeasure.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

// Small helpers shared by the effect-processor tests.
namespace fxtest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using signalmeasure::parameter;
using signalmeasure::process;
using signalmeasure::set;

/** Sets a parameter to a plain value the way a host or preset does, so the
    processor's listener runs at once. */
inline void set (juce::RangedAudioParameter& p, float plainValue)
{
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

/** The plain value a float parameter holds, as the processor reads it. */
inline float floatValue (zufx::Processor& processor, const juce::String& id)
{
    auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (processor, id));
    if (p == nullptr)
        throw std::logic_error ("not a float parameter: " + id.toStdString());
    return p->get();
}

/** A buffer of constant value on the given channels. */
inline juce::AudioBuffer<float> constant (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}

inline float toDecibels (float gain)
{
    return 20.0f * std::log10 (gain);
}
inline float fromDecibels (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}
/** The output must not depend on how the host cuts the audio into blocks:
    blocks of 1 sample, of the prepared size and of more than prepared give the
    same samples; and an odd sample rate gives finite output. */
inline void expectBlockSizeIndependent (const std::function<std::unique_ptr<zufx::Processor>()>& make, int numChannels)
{
    juce::AudioBuffer<float> input (numChannels, 6000);
    juce::Random random (17);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, (random.nextFloat() - 0.5f) * (float) std::sin (i * 0.003));

    auto run = [&] (int preparedBlock, int hostBlock, double rate)
    {
        auto p = make();
        p->prepareToPlay (rate, preparedBlock);
        auto buffer = input;
        process (*p, buffer, hostBlock);
        return buffer;
    };

    const auto reference = run (512, 512, 44100.0);
    for (const auto& [prepared, host] : {std::pair{512, 1}, std::pair{64, 1000}})
    {
        const auto other = run (prepared, host, 44100.0);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (other.getSample (ch, i), reference.getSample (ch, i)) << "blocks of " << host << ", channel " << ch << ", sample " << i;
    }

    for (const double rate : {8000.0, 192000.0})
    {
        const auto odd = run (256, 256, rate);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (odd.getSample (ch, i))) << rate << " Hz, sample " << i;
    }
}
/** Operator-new calls on this thread while 200 blocks of 64 samples run, with
    betweenBlocks (block index) called before each block (for parameter changes
    and bypass switches, which arrive on this same thread here: look the
    parameters up beforehand, since building an id string allocates). */
inline size_t allocationsWhileProcessing (zufx::Processor& processor, int numChannels, const std::function<void (int)>& betweenBlocks)
{
    juce::AudioBuffer<float> buffer (numChannels, 64);
    juce::MidiBuffer midi;
    processor.prepareToPlay (sampleRate, 64);
    kelotest::ScopedAllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        kelotest::fillSine (buffer, sampleRate, 440.0, 0.5f, b * 64);
        betweenBlocks (b);
        processor.processBlock (buffer, midi);
    }
    return counter.getCount();
}

/** Switches a bypass on and off every 30 blocks, so fades and the reset after a settled bypass run too. */
inline void toggleBypass (juce::RangedAudioParameter& bypass, int block)
{
    if (block % 30 == 0)
        set (bypass, (block / 30) % 2 == 1 ? 1.0f : 0.0f);
}
} // namespace fxtest
