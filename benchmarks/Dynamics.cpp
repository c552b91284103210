// One second of stereo audio at 48 kHz in 512-sample blocks through the
// compressor (the dynamics module's flags: side-chain, gain-reduction output,
// mix), the dual-threshold dynamics and the waveshaper, each beside the
// plainest JUCE equivalent (juce::dsp::Compressor, juce::dsp::WaveShaper with
// tanh). The time per iteration is the cost of one second of audio.
// The *_RatioToJuceDsp runs take turns with the peer and report the ratio
// of the CPU times, the figure to compare on a busy machine.

#include "dsp/Compressor.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/Waveshaper.h"

#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
// Plays one second of a prepared test signal through a processor in blocks and times each pass.
// The single-processor benchmarks set up their processor and go through runProcessor or runJuce,
// which prepare it and give runSecond a callback; runSecond then repeats playSecond.
// Compressor_RatioToJuceDsp prepares both sides itself and hands two playSecond calls to
// kelobench::alternate. Processor state carries over from one pass to the next, while building the
// signal and the set-up stay outside the timed loop.
constexpr double fs = 48000.0;
constexpr int secondOfAudio = 48000;
constexpr int blockSize = 512;

// value is in the parameter's own units, such as -20 for a threshold, and is converted to the 0 to
// 1 range the setter takes. id must name an existing parameter, since the result is used
// unchecked.
void set (zufx::Processor& p, const char* id, float value)
{
    auto* parameter = p.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Speech-like test signal: a sine whose level swings by 30 dB at 3 Hz, so the
// detectors keep moving between above and below the thresholds.
juce::AudioBuffer<float> source (int channels)
{
    juce::AudioBuffer<float> b (channels, secondOfAudio);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < secondOfAudio; ++i)
        {
            const double t = i / fs;
            // The level runs from -15 + 15 = 0 dB (gain 1) down to -15 - 15 = -30 dB (gain about
            // 0.032).
            const double level = std::pow (10.0, (-15.0 + 15.0 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t)) / 20.0);
            // Each channel has its own pitch: 220, 250, 280 and 310 Hz for channels 0 to 3.
            b.setSample (ch, i, (float) (level * std::sin (juce::MathConstants<double>::twoPi * (220.0 + 30.0 * ch) * t)));
        }
    return b;
}

template <typename Process>
void playSecond (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& buffer, Process&& process)
{
    const int channels = input.getNumChannels();
    for (int done = 0; done < secondOfAudio; done += blockSize)
    {
        // 48000 is not a multiple of 512, so 93 full blocks are followed by one of 384 samples.
        const int n = std::min (blockSize, secondOfAudio - done);
        // Refers to buffer's memory instead of owning any, so process works directly in buffer and
        // the short last block needs no allocation.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        // Processing is in place, so each block is copied anew from the untouched input. The copy
        // is part of the measured time.
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, input, ch, done, n);
        process (block);
    }
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

template <typename Process>
void runSecond (benchmark::State& state, int channels, Process&& process)
{
    const auto input = source (channels);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (auto _ : state)
        playSecond (input, buffer, process);
    // The rate is iterations per second, and an iteration is one second of audio: 4 ms per
    // iteration shows as 250 times real time.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void runProcessor (benchmark::State& state, zufx::Processor& p, int channels)
{
    p.prepareToPlay (fs, blockSize);
    juce::MidiBuffer midi;
    runSecond (state, channels, [&] (juce::AudioBuffer<float>& b)
               { p.processBlock (b, midi); });
}

template <typename JuceProcessor>
void runJuce (benchmark::State& state, JuceProcessor& p)
{
    p.prepare ({fs, (juce::uint32) blockSize, 2});
    runSecond (state, 2, [&] (juce::AudioBuffer<float>& b)
               {
        // Wraps the buffer without copying; the replacing context makes the processor write its
        // output over its input.
        juce::dsp::AudioBlock<float> block (b);
        p.process (juce::dsp::ProcessContextReplacing<float> (block)); });
}

void setUpKeloCompressor (zufx::Compressor& c)
{
    set (c, "threshold", -20.0f);
    set (c, "ratio", 4.0f);
    set (c, "knee", 6.0f);
    set (c, "mix", 0.8f);
}

void setUpJuceCompressor (juce::dsp::Compressor<float>& c)
{
    // Threshold and ratio match setUpKeloCompressor. Knee and mix have no counterpart here.
    c.setThreshold (-20.0f);
    c.setRatio (4.0f);
    c.setAttack (10.0f);
    c.setRelease (10.0f);
}

constexpr int compressorFlags = zufx::Compressor::flagSidechain | zufx::Compressor::flagGainReductionOutput | zufx::Compressor::flagMix;
} // namespace

static void Compressor_Kelo (benchmark::State& state)
{
    zufx::Compressor c (compressorFlags);
    setUpKeloCompressor (c);
    // Four channels go through this compressor, whose flags include the side-chain; the JUCE peer
    // gets two.
    runProcessor (state, c, 4);
}
BENCHMARK (Compressor_Kelo)->Unit (benchmark::kMillisecond);

static void Compressor_JuceDsp (benchmark::State& state)
{
    juce::dsp::Compressor<float> c;
    setUpJuceCompressor (c);
    runJuce (state, c);
}
BENCHMARK (Compressor_JuceDsp)->Unit (benchmark::kMillisecond);

static void Compressor_RatioToJuceDsp (benchmark::State& state)
{
    zufx::Compressor kelo (compressorFlags);
    setUpKeloCompressor (kelo);
    kelo.prepareToPlay (fs, blockSize);
    juce::dsp::Compressor<float> peer;
    setUpJuceCompressor (peer);
    peer.prepare ({fs, (juce::uint32) blockSize, 2});

    // The pitch depends only on the channel number, so the peer's two channels equal the first two
    // of the four-channel input.
    const auto keloInput = source (4), peerInput = source (2);
    juce::AudioBuffer<float> keloBuffer (4, blockSize), peerBuffer (2, blockSize);
    juce::MidiBuffer midi;
    // Both callbacks play exactly one second with inputs and buffers made beforehand, so the ratio
    // compares equal lengths of audio without set-up costs.
    kelobench::alternate (
        state,
        [&]
        { playSecond (keloInput, keloBuffer, [&] (juce::AudioBuffer<float>& b)
                      { kelo.processBlock (b, midi); }); },
        [&]
        { playSecond (peerInput, peerBuffer, [&] (juce::AudioBuffer<float>& b)
                      {
                juce::dsp::AudioBlock<float> block (b);
                peer.process (juce::dsp::ProcessContextReplacing<float> (block)); }); });
}
BENCHMARK (Compressor_RatioToJuceDsp)->Unit (benchmark::kMillisecond)->MinTime (2.0);

static void DoubleDynamics_Kelo (benchmark::State& state)
{
    zufx::DoubleDynamics d;
    // The test signal swings between 0 and -30 dB, so it passes the upper threshold of -12 twice
    // in each 3 Hz cycle and touches the lower one at its quietest.
    set (d, "paramAboveThreshold", -12.0f);
    set (d, "paramAboveRatio", 4.0f);
    set (d, "paramBelowThreshold", -30.0f);
    set (d, "paramBelowRatio", 2.0f);
    set (d, "paramKnee", 6.0f);
    runProcessor (state, d, 4);
}
BENCHMARK (DoubleDynamics_Kelo)->Unit (benchmark::kMillisecond);

static void DoubleDynamicsRms_Kelo (benchmark::State& state)
{
    zufx::DoubleDynamics d;
    set (d, "paramEnvelopeMode", 1.0f);
    set (d, "paramAboveThreshold", -12.0f);
    set (d, "paramAboveRatio", 4.0f);
    runProcessor (state, d, 4);
}
BENCHMARK (DoubleDynamicsRms_Kelo)->Unit (benchmark::kMillisecond);

static void Waveshaper_Kelo (benchmark::State& state)
{
    zufx::Waveshaper w;
    set (w, "type", (float) zufx::Waveshaper::tanh);
    set (w, "pregain", 4.0f);
    set (w, "shape", 0.5f);
    runProcessor (state, w, 2);
}
BENCHMARK (Waveshaper_Kelo)->Unit (benchmark::kMillisecond);

static void WaveshaperCubic_Kelo (benchmark::State& state)
{
    zufx::Waveshaper w;
    set (w, "type", (float) zufx::Waveshaper::cubic);
    set (w, "pregain", 4.0f);
    runProcessor (state, w, 2);
}
BENCHMARK (WaveshaperCubic_Kelo)->Unit (benchmark::kMillisecond);

static void Waveshaper_JuceDspTanh (benchmark::State& state)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer the
    // template asks for. An input of 0.25 gives tanh(1) * 0.5, about 0.38.
    juce::dsp::WaveShaper<float, float (*) (float)> w{[] (float x)
                                                      { return std::tanh (4.0f * x) * 0.5f; }};
    runJuce (state, w);
}
BENCHMARK (Waveshaper_JuceDspTanh)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
