#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

// Blocks of noise through a processor, the way the product benchmarks time them.

/** Noise at half scale on every channel of the buffer. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
}

/** Times one processBlock per iteration on fresh noise (made outside the timing) of
    numChannels channels; the items are the samples of one channel. */
template <typename Processor>
void timeNoiseBlocks (benchmark::State& state, Processor& processor, int numChannels, int blockSize)
{
    juce::Random random (2);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (block, random);
        state.ResumeTiming();
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
