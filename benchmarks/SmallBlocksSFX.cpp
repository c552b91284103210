// Kelo SFX at small blocks: MEGA MOD (knob 0.7) at 64 and 512 samples beside
// Calf MultiChorus + Calf Phaser, CHORUS at 64 beside Calf MultiChorus, warm
// and with the caches walked over between blocks; then creating and preparing
// it. See SmallBlocks.h.

#include "SmallBlocks.h"

#include "products/sfx/KeloSFXAudioProcessor.h"

namespace
{
using namespace kelobench;

void playMode (benchmark::State& state, float mode, std::vector<PeerPlugin> peers)
{
    const int blockSize = (int) state.range (0);
    auto sfx = makeProduct<KeloSFXAudioProcessor> (blockSize);
    setPlain (sfx->modeParameter, mode);
    sfx->sfxControlParameter->setValueNotifyingHost (0.7f);
    playAgainstPeers (state, *sfx, blockSize, peers);
}

void BM_SfxMegaMod (benchmark::State& state)
{
    playMode (state, 3.0f, {calfMultiChorus, calfPhaser});
}
BENCHMARK (BM_SfxMegaMod)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->MinTime (2.0);

void BM_SfxChorus (benchmark::State& state)
{
    playMode (state, 1.0f, {calfMultiChorus});
}
BENCHMARK (BM_SfxChorus)->Arg (64)->Unit (benchmark::kMillisecond)->MinTime (2.0);

#if KELO_BENCH_LV2
// Each block after the caches were walked over (the second argument, in KiB; 0
// for none), as a host's other work between small blocks does: the in-process
// image of what the hosted benchmark measures, without its timers and sleeps.
// Each side is timed per block; oursUs and peerUs are a block's mean time.
void playCold (benchmark::State& state, float mode, std::vector<PeerPlugin> chain)
{
    const int blockSize = (int) state.range (0);
    auto sfx = makeProduct<KeloSFXAudioProcessor> (blockSize);
    setPlain (sfx->modeParameter, mode);
    sfx->sfxControlParameter->setValueNotifyingHost (0.7f);
    settle (*sfx, blockSize);
    const auto peers = makePeers (chain, blockSize);
    if (peers.empty())
    {
        state.SkipWithError ("a peer is not installed");
        return;
    }
    const auto input = voiceLike();
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<char> evictor ((size_t) state.range (1) << 10);
    juce::MidiBuffer midi;
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
            for (int done = 0; done + blockSize <= secondOfAudio; done += blockSize)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, input, ch, done, blockSize);
                for (size_t i = 0; i < evictor.size(); i += 64)
                    evictor[i]++;
                benchmark::ClobberMemory();
                const auto start = threadSeconds();
                if (side == 0)
                    sfx->processBlock (buffer, midi);
                else
                    for (auto& peer : peers)
                        peer->run (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
                (side == 0 ? ours : theirs) += threadSeconds() - start;
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
    }
    state.counters["ratio"] = ours / theirs;
    state.counters["oursUs"] = 1.0e6 * ours / (double) state.iterations() / (secondOfAudio / blockSize);
    state.counters["peerUs"] = 1.0e6 * theirs / (double) state.iterations() / (secondOfAudio / blockSize);
}
void BM_SfxMegaModCold (benchmark::State& state)
{
    playCold (state, 3.0f, {calfMultiChorus, calfPhaser});
}
BENCHMARK (BM_SfxMegaModCold)->Args ({64, 0})->Args ({64, 4096})->Args ({512, 0})->Args ({512, 4096})->Unit (benchmark::kMillisecond)->MinTime (2.0);
void BM_SfxChorusCold (benchmark::State& state)
{
    playCold (state, 1.0f, {calfMultiChorus});
}
BENCHMARK (BM_SfxChorusCold)->Args ({64, 0})->Args ({64, 4096})->Unit (benchmark::kMillisecond)->MinTime (2.0);
#endif

BENCHMARK_TEMPLATE (createAndPrepare, KeloSFXAudioProcessor)->Unit (benchmark::kMillisecond);
} // namespace

KELO_BENCHMARK_MAIN()
