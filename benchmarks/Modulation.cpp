// One second of stereo audio at 48 kHz in 512-sample blocks through the
// chorus, the phaser (16 and 32 stages) and the pitch shifter, beside the
// plainest JUCE equivalents (juce::dsp::Chorus, juce::dsp::Phaser; for the
// pitch shifter, juce::dsp::DelayLine read once per sample and channel, the
// floor of any delay-line shifter); then the tempo delay and the waveshaper
// as the suite's Space and Dynamics modules set them. The time per iteration
// is the cost of one second of audio.
// The *_RatioToJuceDsp runs take turns with the peer and report the ratio
// of the CPU times, the figure to compare on a busy machine.

#include "dsp/Chorus.h"
#include "dsp/Delay.h"
#include "dsp/Phaser.h"
#include "dsp/PitchShifter.h"
#include "dsp/Waveshaper.h"

#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double fs = 48000.0;
constexpr int secondOfAudio = 48000;
constexpr int blockSize = 512;

// Takes the value in the parameter's own units and converts it to the 0 to 1 range the host call
// expects. The id must exist, as the result of the lookup is used unchecked. The benchmarks call
// this before prepareToPlay().
void set (zufx::Processor& p, const char* id, float value)
{
    auto* parameter = p.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// White noise between -0.25 and 0.25. The fixed seed gives each benchmark the same samples, so
// differences in time don't come from the input.
juce::AudioBuffer<float> source()
{
    juce::AudioBuffer<float> b (2, secondOfAudio);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < secondOfAudio; ++i)
            b.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    return b;
}

// Copies the input into buffer one block at a time and lets process work on it in place, leaving
// input intact for the next pass. The copying is part of the measured time, for Kelo and JUCE
// alike.
template <typename Process>
void playSecond (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& buffer, Process&& process)
{
    for (int done = 0; done < secondOfAudio; done += blockSize)
    {
        // 48000 is not a multiple of 512: after 93 full blocks (47616 samples) the last one has
        // 384.
        const int n = std::min (blockSize, secondOfAudio - done);
        // A view of the first n samples of buffer, not a copy, so the short last block needs no
        // buffer of its own.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, done, n);
        process (block);
    }
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

// The noise is made once, outside the timed loop. The processor is not reset between iterations,
// so its delay lines and filters carry on from one second to the next.
template <typename Process>
void runSecond (benchmark::State& state, Process&& process)
{
    const auto input = source();
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
        playSecond (input, buffer, process);
    // An iteration is one second of audio, so iterations per second is the speed relative to real
    // time: 4 ms per iteration shows as 250.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

// Prepares the processor itself, so callers must have set its parameters by then.
void runProcessor (benchmark::State& state, zufx::Processor& p)
{
    p.prepareToPlay (fs, blockSize);
    juce::MidiBuffer midi;
    runSecond (state, [&] (juce::AudioBuffer<float>& b)
               { p.processBlock (b, midi); });
}

template <typename JuceProcessor>
void runJuce (benchmark::State& state, JuceProcessor& p)
{
    p.prepare ({fs, (juce::uint32) blockSize, 2});
    runSecond (state, [&] (juce::AudioBuffer<float>& b)
               {
        // The block refers to b's own samples, and the replacing context writes the result back
        // over them.
        juce::dsp::AudioBlock<float> block (b);
        p.process (juce::dsp::ProcessContextReplacing<float> (block)); });
}
// Shared by the run on its own and the ratio run, so that both measure the same peer.
void setUpJuceChorus (juce::dsp::Chorus<float>& c)
{
    c.setRate (1.0f);
    c.setDepth (0.25f);
    c.setCentreDelay (30.0f);
    c.setMix (1.0f);
}
} // namespace

static void Chorus_Kelo (benchmark::State& state)
{
    // No parameters are set: this measures the chorus at its defaults, as does the ratio run.
    zufx::Chorus c;
    runProcessor (state, c);
}
BENCHMARK (Chorus_Kelo)->Unit (benchmark::kMillisecond);

static void Chorus_JuceDsp (benchmark::State& state)
{
    juce::dsp::Chorus<float> c;
    setUpJuceChorus (c);
    runJuce (state, c);
}
BENCHMARK (Chorus_JuceDsp)->Unit (benchmark::kMillisecond);

static void Chorus_RatioToJuceDsp (benchmark::State& state)
{
    zufx::Chorus kelo;
    kelo.prepareToPlay (fs, blockSize);
    juce::dsp::Chorus<float> peer;
    setUpJuceChorus (peer);
    peer.prepare ({fs, (juce::uint32) blockSize, 2});

    const auto input = source();
    juce::AudioBuffer<float> keloBuffer (2, blockSize), peerBuffer (2, blockSize);
    juce::MidiBuffer midi;
    // Kelo comes first and the peer second, which makes the ratio Kelo's time over JUCE's. Both
    // play the same noise, and both were prepared beforehand so that set-up stays out of the
    // timing.
    kelobench::alternate (
        state,
        [&]
        { playSecond (input, keloBuffer, [&] (juce::AudioBuffer<float>& b)
                      { kelo.processBlock (b, midi); }); },
        [&]
        { playSecond (input, peerBuffer, [&] (juce::AudioBuffer<float>& b)
                      {
                juce::dsp::AudioBlock<float> block (b);
                peer.process (juce::dsp::ProcessContextReplacing<float> (block)); }); });
}
BENCHMARK (Chorus_RatioToJuceDsp)->Unit (benchmark::kMillisecond)->MinTime (2.0);

static void Phaser_Kelo (benchmark::State& state)
{
    zufx::Phaser p;
    // The benchmark's argument, 16 or 32, is the stage count.
    set (p, "numStages", (float) state.range (0));
    set (p, "minCutoff", 200.0f);
    set (p, "maxCutoff", 4000.0f);
    set (p, "feedback", 0.5f);
    runProcessor (state, p);
}
BENCHMARK (Phaser_Kelo)->Arg (16)->Arg (32)->Unit (benchmark::kMillisecond);

// JUCE's phaser has a fixed six stages against 16 or 32 in the Kelo runs, so the totals are not
// like for like; compare the cost per stage.
static void Phaser_JuceDsp6Stages (benchmark::State& state)
{
    juce::dsp::Phaser<float> p;
    p.setRate (0.5f);
    p.setCentreFrequency (900.0f);
    p.setFeedback (0.5f);
    p.setMix (1.0f);
    runJuce (state, p);
}
BENCHMARK (Phaser_JuceDsp6Stages)->Unit (benchmark::kMillisecond);

static void PitchShifter_Kelo (benchmark::State& state)
{
    zufx::PitchShifter p;
    set (p, "shiftFine", 0.1f);
    runProcessor (state, p);
}
BENCHMARK (PitchShifter_Kelo)->Unit (benchmark::kMillisecond);

static void PitchShifterOctave_Kelo (benchmark::State& state)
{
    zufx::PitchShifter p;
    set (p, "shiftCoarse", 12.0f);
    set (p, "crossFade", 5.0f);
    runProcessor (state, p);
}
BENCHMARK (PitchShifterOctave_Kelo)->Unit (benchmark::kMillisecond);

static void DelayLineRead_JuceDsp (benchmark::State& state)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
    line.prepare ({fs, (juce::uint32) blockSize, 2});
    line.setMaximumDelayInSamples (48000 + blockSize);
    // The delay slides from 480 samples down to 120, then jumps to 840 and slides again, about
    // 124000 samples (2.6 s) per sweep. It stays fractional nearly throughout, so the
    // interpolation has real work to do.
    float delay = 480.0f;
    runSecond (state, [&] (juce::AudioBuffer<float>& b)
               {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // Both channels read at the same delay, which moves only after the pair is done.
            for (int ch = 0; ch < 2; ++ch)
            {
                line.pushSample (ch, b.getSample (ch, i));
                b.setSample (ch, i, line.popSample (ch, delay, true));
            }
            delay = delay > 120.0f ? delay - 0.0058f : 840.0f;
        } });
}
BENCHMARK (DelayLineRead_JuceDsp)->Unit (benchmark::kMillisecond);

static void Delay_Kelo (benchmark::State& state)
{
    // A quarter note at 120 BPM with light feedback through both loop filters.
    zufx::Delay d;
    set (d, "feedback", 0.157f);
    // The loop filters are processors with parameters of their own, so set() addresses them
    // directly rather than through the delay.
    for (auto* filter : {&d.getHighPassFilter(), &d.getLowPassFilter()})
    {
        set (*filter, "bypass", 0.0f);
        set (*filter, "slope", 12.0f);
    }
    set (d.getHighPassFilter(), "cutoff", 500.0f);
    set (d.getLowPassFilter(), "cutoff", 3000.0f);
    runProcessor (state, d);
}
BENCHMARK (Delay_Kelo)->Unit (benchmark::kMillisecond);

static void Waveshaper_Kelo (benchmark::State& state)
{
    // The soft clipper of TUBE + FET.
    zufx::Waveshaper w;
    // The enum value passes through the same conversion as any plain value, so it must lie within
    // the range of the "type" parameter.
    set (w, "type", (float) zufx::Waveshaper::tanh);
    set (w, "pregain", 1.9408861f);
    set (w, "shape", 0.38f);
    set (w, "postgain", 0.78704578f);
    runProcessor (state, w);
}
BENCHMARK (Waveshaper_Kelo)->Unit (benchmark::kMillisecond);

// Supplies a main() that, unlike those of the plug-in benchmarks, sets up no JUCE message manager;
// these runs call the processors directly and pump no messages.
BENCHMARK_MAIN();
