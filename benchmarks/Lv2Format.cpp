// The cost of one block of Kelo Pro with every module working, through its LV2
// bundle (hosted with lilv, as LV2 hosts load it) beside its VST3 bundle (JUCE's
// VST3 hosting), at 64 and 512 samples: what the LV2 layer adds to a block.
//
//   bench_Lv2Format [--benchmark_* options]
//
// Built where lilv is installed (scripts/install-deps --peers); the bundles are this
// build's.

#include "HostedBundle.h"
#include "Lv2Peer.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

// The same settings as the suite's busy run of the deadline benchmark: host values
// for the VST3, the port values that show them for the LV2.
struct BusySetting
{
    const char* name;
    float normalised;
    const char* symbol;
    float portValue;
};
const BusySetting busy[] = {
    {"Gate", 0.4f, "dyn_gate", 40.0f},
    {"Comp", 0.7f, "dyn_comp", 70.0f},
    {"Tone Low", 0.7f, "tone_low", 40.0f},
    {"Tone High", 0.7f, "tone_high", 40.0f},
    {"Air Amount", 0.5f, "tone_exciter_gain", 50.0f},
    {"De-Esser Amount", 0.6f, "deesser_amount", 60.0f},
    {"Space Reverb Level", 0.5f, "space_reverb_level", 50.0f},
    {"Space Delay Level", 0.5f, "space_delay_level", 50.0f},
    {"Reverb Duck Amount", 0.3f, "reverb_duck", 30.0f},
    {"Delay Duck Amount", 0.3f, "delay_duck", 30.0f},
    {"SFX Knob", 0.6f, "sfx_control", 60.0f},
    {"Enhance", 0.5f, "enhance", 50.0f},
};

void pump (double milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) milliseconds);
}

/** A voice-like input, the same for both formats. */
juce::AudioBuffer<float> input (int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        const auto x = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 150.0 * i / rate);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    return buffer;
}

void vst3Block (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    juce::VST3PluginFormat format;
    auto p = kelobench::createHosted (format, KELO_PRO_VST3, rate, blockSize);
    if (p == nullptr)
    {
        state.SkipWithError ("no Kelo Pro VST3");
        return;
    }
    for (const auto& setting : busy)
        for (auto* parameter : p->getParameters())
            if (parameter->getName (256) == setting.name)
                parameter->setValueNotifyingHost (setting.normalised);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    pump (300);

    const auto signal = input (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < (int) (rate / blockSize); ++i) // a second of warm-up: every engine running
    {
        buffer.makeCopyOf (signal, true);
        p->processBlock (buffer, midi);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf (signal, true);
        p->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    p->releaseResources();
}

void lv2Block (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    kelobench::Lv2World world ({juce::URL (juce::File (KELO_PRO_LV2)).toString (false).toStdString() + "/"});
    kelobench::Lv2Peer plugin (world, "urn:vesk-audio:kelo-pro", rate, blockSize);
    if (!plugin.isReady())
    {
        state.SkipWithError ("no Kelo Pro LV2");
        return;
    }
    for (const auto& setting : busy)
        plugin.set (setting.symbol, setting.portValue);

    const auto signal = input (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    auto runOnce = [&]
    {
        buffer.makeCopyOf (signal, true);
        plugin.run (buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
    };
    runOnce(); // the ports reach the processor with the first run
    pump (300);
    for (int i = 0; i < (int) (rate / blockSize); ++i)
        runOnce();
    for (auto _ : state)
    {
        runOnce();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (vst3Block)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (lv2Block)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
