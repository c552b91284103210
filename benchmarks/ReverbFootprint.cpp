// Construction time and resident memory of the convolution reverb with the
// fourteen impulse responses. Instances share the decoded and prepared
// responses, so every further instance should cost far less than the first.
//
// Before the timings, the memory of one and of four instances prepared at
// 48 kHz / 512 and playing (preset-style levels 0.3 and 1.25) is measured in
// child processes, each starting from a clean heap, and printed.

#include "ChildFigures.h"
#include "convolution/Convolution2.h"
#include "convolution/ImpulseResponseTable.h"
#include "dsp/Clock.h"
#include "plugin/ResourceTable.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<zufx::Convolution2> makePlayingReverb()
{
    auto reverb = std::make_unique<zufx::Convolution2> (zufx::ImpulseResponseTable::getResourceNames(), &BinaryData::getNamedResource);
    reverb->prepareToPlay (48000.0, 512);
    reverb->reset();
    for (int i = 0; i < zufx::Convolution2::numLevels; ++i)
        reverb->getLevelEnableParameter (i).setValueNotifyingHost (i == 0 || i == 5 ? 1.0f : 0.0f);

    juce::Random random (1);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 200; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, random.nextFloat() - 0.5f);
        reverb->processBlock (block, midi);
    }
    return reverb;
}

/** Creation time and resident memory of each instance, measured in a child process. */
std::vector<double> inChild (int numInstances)
{
    return measureInChild ((size_t) (1 + 2 * numInstances),
                           [numInstances]
                           {
                               std::vector<double> figures{residentMegabytes()};
                               std::vector<std::unique_ptr<zufx::Convolution2>> reverbs;
                               for (int i = 0; i < numInstances; ++i)
                               {
                                   const auto start = zufx::Clock::milliseconds();
                                   reverbs.push_back (makePlayingReverb());
                                   figures.push_back (zufx::Clock::milliseconds() - start);
                                   figures.push_back (residentMegabytes());
                               }
                               return figures;
                           });
}

void reportMemory()
{
    const auto one = inChild (1);
    const auto four = inChild (4);
    if (one.size() < 3 || four.size() < 9)
        return;

    std::printf ("Reverb footprint (48 kHz, block 512, 14 responses, playing):\n");
    std::printf ("  one instance:   %.1f MB resident (construct + prepare + 200 blocks: %.0f ms)\n", one[2] - one[0], one[1]);
    std::printf ("  four instances: %.1f MB resident\n", four[8] - four[0]);
    for (int i = 1; i < 4; ++i)
        std::printf ("    instance %d adds %.1f MB (%.1f %% of the first) in %.0f ms\n", i + 1,
                     four[(size_t) (2 + 2 * i)] - four[(size_t) (2 * i)],
                     100.0 * (four[(size_t) (2 + 2 * i)] - four[(size_t) (2 * i)]) / (four[2] - four[0]),
                     four[(size_t) (1 + 2 * i)]);
    std::fflush (stdout);
}

// Construction alone: reading the fourteen headers, decoding and shaping the first response, joining the worker pool.
void BM_ConstructFirstInstance (benchmark::State& state)
{
    for (auto _ : state)
    {
        zufx::Convolution2 reverb (zufx::ImpulseResponseTable::getResourceNames(), &BinaryData::getNamedResource);
        benchmark::DoNotOptimize (&reverb);
    }
}
BENCHMARK (BM_ConstructFirstInstance)->Unit (benchmark::kMillisecond)->Iterations (5);

// Construction while another instance holds the decoded responses.
void BM_ConstructFurtherInstance (benchmark::State& state)
{
    zufx::Convolution2 first (zufx::ImpulseResponseTable::getResourceNames(), &BinaryData::getNamedResource);
    for (auto _ : state)
    {
        zufx::Convolution2 reverb (zufx::ImpulseResponseTable::getResourceNames(), &BinaryData::getNamedResource);
        benchmark::DoNotOptimize (&reverb);
    }
}
BENCHMARK (BM_ConstructFurtherInstance)->Unit (benchmark::kMillisecond)->Iterations (5);

// prepareToPlay at 48 kHz / 512 of a further instance (the prepared responses are shared).
void BM_PrepareFurtherInstance (benchmark::State& state)
{
    zufx::Convolution2 first (zufx::ImpulseResponseTable::getResourceNames(), &BinaryData::getNamedResource);
    first.prepareToPlay (48000.0, 512);
    first.reset(); // as a graph prepares it: the responses are made at the reset
    zufx::Convolution2 reverb (zufx::ImpulseResponseTable::getResourceNames(), &BinaryData::getNamedResource);
    for (auto _ : state)
    {
        reverb.prepareToPlay (48000.0, 512);
        reverb.reset();
    }
}
BENCHMARK (BM_PrepareFurtherInstance)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

int main (int argc, char** argv)
{
    reportMemory();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
