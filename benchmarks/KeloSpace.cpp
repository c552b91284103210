// Kelo Space with reverb and delay on at 48 kHz / 512, beside its peer: the
// Space module's graph alone as the suite builds it (same module class, the
// suite's layout, same responses), fed the same signal and key.
// BM_KeloSpaceRatioToSuiteModule runs the two in turns and reports the ratio:
// /0 as a session plays with the editor closed, /1 with the meters shown as the
// editor shows them.
//
// Before the timings (unless KELO_BENCH_NO_FOOTPRINT is set), the resident
// memory of one and of two Kelo Space instances, prepared and playing, is
// measured in child processes (each from a clean heap) and printed: the second
// instance shares the decoded responses.

#include "ChildFigures.h"
#include "NoiseBlocks.h"
#include "PeerRatio.h"

#include "dsp/Graph.h"
#include "plugin/BackgroundPresetLoader.h"
#include "plugin/ResourceTable.h"
#include "products/modules/SpaceModule.h"
#include "products/space/KeloSpaceAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void setPlain (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    auto* p = state.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Reverb and delay on, both ducked a little, as a user would play it. */
std::unique_ptr<KeloSpaceAudioProcessor> makePlayingSpace()
{
    auto space = std::make_unique<KeloSpaceAudioProcessor>();
    space->init();
    auto& state = *space->valueTreeState;
    setPlain (state, SpaceModule::Ids::reverbLevel, 0.6f);
    setPlain (state, SpaceModule::Ids::delayLevel, 0.5f);
    setPlain (state, SpaceModule::Ids::reverbDuck, 0.3f);
    setPlain (state, SpaceModule::Ids::delayDuck, 0.3f);
    space->setPlayConfigDetails (2, 2, rate, blockSize);
    space->prepareToPlay (rate, blockSize);
    return space;
}

/** Resident memory before and after each instance, measured in a child process. */
std::vector<double> inChild (int numInstances)
{
    return measureInChild ((size_t) (1 + numInstances),
                           [numInstances]
                           {
                               std::vector<double> figures{residentMegabytes()};
                               std::vector<std::unique_ptr<KeloSpaceAudioProcessor>> instances;
                               juce::Random random (1);
                               juce::AudioBuffer<float> block (2, blockSize);
                               juce::MidiBuffer midi;
                               for (int i = 0; i < numInstances; ++i)
                               {
                                   instances.push_back (makePlayingSpace());
                                   for (int b = 0; b < 200; ++b)
                                   {
                                       fillNoise (block, random);
                                       instances.back()->processBlock (block, midi);
                                   }
                                   figures.push_back (residentMegabytes());
                               }
                               return figures;
                           });
}

void reportMemory()
{
    const auto two = inChild (2);
    if (two.size() < 3)
        return;
    const auto first = two[1] - two[0];
    const auto second = two[2] - two[1];
    std::printf ("Kelo Space footprint (48 kHz, block 512, reverb and delay playing):\n");
    std::printf ("  first instance:  %.1f MB resident\n", first);
    std::printf ("  second instance: %.1f MB more (%.1f %% of the first)\n", second, 100.0 * second / first);
    std::printf ("  (linked in: the first leaves out loading the bundle; bench_HostedFootprint measures as a host does)\n");
    std::fflush (stdout);
}

void BM_KeloSpace (benchmark::State& state)
{
    auto space = makePlayingSpace();
    timeNoiseBlocks (state, *space, 2, blockSize);
}
BENCHMARK (BM_KeloSpace)->Unit (benchmark::kMicrosecond);

/** No mode switch: the peer applies its presets once, by hand. */
struct NoModePresets : ModePresets::Loader
{
    int slotOf (const juce::String&) override { return 0; }
    void apply (int) override {}
};

/** The peer: the suite's Space graph alone (signal on bus 0, key on bus 1), with
    the same knob values (a Kelo Space instance's parameters) and the same
    presets (its on-load and DARK HALL ones) applied. */
struct SuiteSpacePeer
{
    SuiteSpacePeer()
    {
        {
            const juce::MessageManagerLock lock;
            module.build (root,
                          {host->reverbDecayTimeParameter, host->spaceToneParameter, host->reverbDuckParameter, host->spaceReverbLevelParameter,
                           host->delayRateParameter, host->delayModeParameter, host->delayDuckParameter, host->spaceDelayLevelParameter, &trim,
                           host->delayRateSixteenths},
                          ModePresets ({}, nullptr, noModes),
                          SpaceModule::makeImpulseResponseList (BinaryData::namedResourceList, BinaryData::namedResourceListSize),
                          host->getBackgroundPresets(), SpaceModule::suiteLayout());
            zufx::connectChain (root, {root.getInputNodeId(), module.getGraph(), root.getOutputNodeId()});
            root.connect (root.getInputNodeId(), module.getGraph()->getNodeId(), 2, 2);
            root.setTag (SpaceModule::tag);
            const auto& presets = host->getBackgroundPresets();
            for (const auto* name : {KeloSpaceAudioProcessor::onLoadPresetName, "DarkHall"})
                BackgroundPresetLoader::apply (*presets.at (name), root, {});
            module.updateParameters();
            module.updateTrim();
        }
        // The knobs once more, now that the mappers' ranges are set.
        for (auto* p : host->getParameters())
            p->setValueNotifyingHost (p->getValue());
        root.setPlayConfigDetails (4, 2, rate, blockSize);
        root.prepareToPlay (rate, blockSize);
    }

    ~SuiteSpacePeer() { root.releaseResources(); }

    std::unique_ptr<KeloSpaceAudioProcessor> host = makePlayingSpace();
    zufx::Graph root{2};
    NoModePresets noModes;
    SpaceModule module;
    juce::AudioParameterFloat trim{{"space_trim", 1}, "Space trim", -12.0f, 12.0f, 0.0f};
};

/** Noise on the signal channels and, as Kelo Space keys its ducking with its
    own input, the same noise on the key channels. */
void fillSignalAndKey (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, buffer, ch - 2, 0, buffer.getNumSamples());
}

void BM_SuiteSpaceModule (benchmark::State& state)
{
    SuiteSpacePeer peer;
    juce::Random random (2);
    juce::AudioBuffer<float> block (4, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        state.PauseTiming();
        fillSignalAndKey (block, random);
        state.ResumeTiming();
        peer.root.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_SuiteSpaceModule)->Unit (benchmark::kMicrosecond);

// The two taking turns on the same second of noise (see PeerRatio.h): the
// figure to compare on a busy machine.
void BM_KeloSpaceRatioToSuiteModule (benchmark::State& state)
{
    auto space = makePlayingSpace();
    if (state.range (0) != 0)
        space->setMetersViewed (true);
    SuiteSpacePeer peer;

    constexpr int blocksPerSecond = (int) rate / blockSize;
    juce::Random random (2);
    juce::AudioBuffer<float> second (4, blocksPerSecond * blockSize);
    fillSignalAndKey (second, random);
    juce::AudioBuffer<float> keloBlock (2, blockSize), peerBlock (4, blockSize);
    juce::MidiBuffer midi;

    auto play = [&] (juce::AudioBuffer<float>& block, auto&& process)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, second, ch, b * blockSize, blockSize);
            process (block);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    };
    kelobench::alternate (
        state,
        [&]
        { play (keloBlock, [&] (juce::AudioBuffer<float>& b)
                { space->processBlock (b, midi); }); },
        [&]
        { play (peerBlock, [&] (juce::AudioBuffer<float>& b)
                { peer.root.processBlock (b, midi); }); });
}
BENCHMARK (BM_KeloSpaceRatioToSuiteModule)->Unit (benchmark::kMillisecond)->MinTime (2.0)->Arg (0)->Arg (1);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (std::getenv ("KELO_BENCH_NO_FOOTPRINT") == nullptr)
        reportMemory();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
