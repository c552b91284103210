// Kelo SFX at small blocks: MEGA MOD (knob 0.7) at 64 and 512 samples beside
// Calf MultiChorus + Calf Phaser, CHORUS at 64 beside Calf MultiChorus; then
// creating and preparing it. See SmallBlocks.h.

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

BENCHMARK_TEMPLATE (createAndPrepare, KeloSFXAudioProcessor)->Unit (benchmark::kMillisecond);
} // namespace

KELO_BENCHMARK_MAIN()
