// The cost of a VST3 block longer than the host announced, with a dense parameter
// queue: Kelo Pro's bundle through a bare VST3 host (JUCE's own hosting never hands
// such a block over) plays N samples after announcing A, with N points on one
// parameter, all on the block's last sample. The peer is the same block without
// the points; "ratio" is our time over the peer's (1: the points cost nothing beside
// the samples). Walking every queue from its end for each piece made it quadratic.
//
//   bench_LongBlocks [--benchmark_* options]
//
// The bundle is this build's.

#include "PeerRatio.h"

#include "tools/plughost/BareHost.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;

/** The first continuous parameter the host may set. */
Steinberg::Vst::ParamID continuousParameter (Steinberg::Vst::IEditController& controller)
{
    for (Steinberg::int32 index = 0; index < controller.getParameterCount(); ++index)
    {
        Steinberg::Vst::ParameterInfo info{};
        if (controller.getParameterInfo (index, info) == Steinberg::kResultOk && info.stepCount == 0 && (info.flags & (Steinberg::Vst::ParameterInfo::kIsReadOnly | Steinberg::Vst::ParameterInfo::kIsBypass)) == 0)
            return info.id;
    }
    return Steinberg::Vst::kNoParamId;
}

void denseLongBlock (benchmark::State& state)
{
    const auto announced = (Steinberg::int32) state.range (0);
    const auto length = (int) state.range (1);
    plughost::BareModule module (juce::File (KELO_PRO_VST3));
    std::unique_ptr<plughost::BareInstance> instance;
    if (module.getFactory() != nullptr)
        instance = std::make_unique<plughost::BareInstance> (*module.getFactory());
    if (instance == nullptr || !instance->ok() || !instance->start (rate, announced))
    {
        state.SkipWithError ("no Kelo Pro VST3");
        return;
    }
    const auto id = continuousParameter (*instance->controller);

    juce::AudioBuffer<float> input (2, length), output (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto x = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 150.0 * i / rate);
        input.setSample (0, i, x);
        input.setSample (1, i, x);
    }
    plughost::ParamChanges points;
    for (int i = 0; i < length; ++i)
        points.add (id, length - 1, i % 2 == 0 ? 0.25 : 0.75);

    const auto withPoints = [&]
    { instance->process (input, output, 0, length, &points); };
    const auto without = [&]
    { instance->process (input, output, 0, length); };
    kelobench::alternate (state, withPoints, without);
    state.counters["reads per point"] = (double) points.reads() / ((double) length * (double) state.iterations());
}
} // namespace

BENCHMARK (denseLongBlock)->Args ({1, 32768})->Args ({64, 65536})->Unit (benchmark::kMillisecond)->MinTime (2.0);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
