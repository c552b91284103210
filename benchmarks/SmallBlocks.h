#pragma once

// Single-module products at small blocks beside their open peers, hosted as
// LV2 (Calf, LSP) when they are installed: the helpers of SmallBlocks*.cpp,
// one program per product as each embeds its own resources. "ratio" is ours
// over the peers' CPU time in turns; the time per iteration is one second of
// audio at 48 kHz for each side, so 1 ms there is 0.1 % of one core.

#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#if KELO_BENCH_LV2
#include "Lv2Peer.h"
#endif

namespace kelobench
{
inline constexpr double rate = 48000.0;
inline constexpr int secondOfAudio = 48000;

inline void setPlain (juce::RangedAudioParameter* parameter, float plainValue)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A voice-like input: a sawtooth-rich tone at 150 Hz whose level swings by
// 20 dB at 3 Hz, so the dynamics keep moving.
inline juce::AudioBuffer<float> voiceLike()
{
    juce::AudioBuffer<float> b (2, secondOfAudio);
    for (int i = 0; i < secondOfAudio; ++i)
    {
        const double t = i / rate;
        const double level = std::pow (10.0, (-18.0 + 10.0 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t)) / 20.0);
        double tone = 0.0;
        for (int h = 1; h <= 8; ++h)
            tone += std::sin (juce::MathConstants<double>::twoPi * 150.0 * h * t) / h;
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, (float) (level * tone * (ch == 0 ? 1.0 : 0.9)));
    }
    return b;
}

inline void playSecond (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& buffer, juce::AudioProcessor& processor)
{
    const int blockSize = buffer.getNumSamples();
    juce::MidiBuffer midi;
    for (int done = 0; done + blockSize <= secondOfAudio; done += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, done, blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

struct PeerSetting
{
    const char* symbol;
    float value;
};

struct PeerPlugin
{
    const char* uri;
    std::vector<PeerSetting> settings;
};

/** Plays silence with the message thread running between blocks, long enough
    for the state changes the settings queued (a mode's preset) to fade out,
    apply on the message thread and fade in again: until then a product plays
    silence. */
inline void settle (juce::AudioProcessor& processor, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
}

#if KELO_BENCH_LV2
/** The chain of peers with their settings, or none when one of them is not installed. */
inline std::vector<std::unique_ptr<Lv2Peer>> makePeers (const std::vector<PeerPlugin>& peerChain, int blockSize)
{
    static Lv2World world;
    std::vector<std::unique_ptr<Lv2Peer>> peers;
    for (const auto& plugin : peerChain)
    {
        auto peer = std::make_unique<Lv2Peer> (world, plugin.uri, rate, blockSize);
        if (!peer->isReady())
            return {};
        for (const auto& setting : plugin.settings)
            peer->set (setting.symbol, setting.value);
        peers.push_back (std::move (peer));
    }
    return peers;
}
#endif

/** Ours alone, or in turns with the chain of peers when every one of them is installed. */
inline void playAgainstPeers (benchmark::State& state, juce::AudioProcessor& ours, int blockSize, const std::vector<PeerPlugin>& peerChain)
{
    settle (ours, blockSize);
    const auto input = voiceLike();
    juce::AudioBuffer<float> oursBuffer (2, blockSize);
#if KELO_BENCH_LV2
    const auto peers = makePeers (peerChain, blockSize);
    if (!peers.empty())
    {
        juce::AudioBuffer<float> peerBuffer (2, blockSize);
        alternate (
            state, [&]
            { playSecond (input, oursBuffer, ours); },
            [&]
            {
                for (int done = 0; done + blockSize <= secondOfAudio; done += blockSize)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        peerBuffer.copyFrom (ch, 0, input, ch, done, blockSize);
                    float* const* channels = peerBuffer.getArrayOfWritePointers();
                    for (auto& peer : peers)
                        peer->run (channels[0], channels[1], channels[0], channels[1], blockSize);
                    benchmark::DoNotOptimize (channels[0]);
                }
            });
        state.counters["peerLevel"] = peerBuffer.getRMSLevel (0, 0, blockSize);
    }
    else
#endif
    {
        juce::ignoreUnused (peerChain);
        for (auto _ : state)
            playSecond (input, oursBuffer, ours);
    }
    // The last block's level, to show that something played.
    state.counters["level"] = oursBuffer.getRMSLevel (0, 0, blockSize);
}

inline const PeerPlugin calfMultiChorus{"http://calf.sourceforge.net/plugins/MultiChorus", {}};
inline const PeerPlugin calfPhaser{"http://calf.sourceforge.net/plugins/Phaser", {}};
inline const PeerPlugin lspCompressor{"http://lsp-plug.in/plugins/lv2/compressor_stereo", {}};
inline const PeerPlugin lspGate{"http://lsp-plug.in/plugins/lv2/gate_stereo", {}};

template <typename Product>
std::unique_ptr<Product> makeProduct (int blockSize)
{
    auto p = std::make_unique<Product>();
    p->init();
    p->setPlayConfigDetails (2, 2, rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

template <typename Product>
void createAndPrepare (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto p = makeProduct<Product> (512);
        benchmark::DoNotOptimize (p.get());
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
}
} // namespace kelobench

#define KELO_BENCHMARK_MAIN()                                                   \
    int main (int argc, char** argv)                                            \
    {                                                                           \
        juce::ScopedJuceInitialiser_GUI juce;                                   \
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); \
        benchmark::Initialize (&argc, argv);                                    \
        benchmark::RunSpecifiedBenchmarks();                                    \
        benchmark::Shutdown();                                                  \
        return 0;                                                               \
    }
