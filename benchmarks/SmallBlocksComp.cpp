// Kelo Comp at 64 samples (comp 0.7, gate 0.5) beside LSP Compressor + LSP
// Gate; then creating and preparing it. See SmallBlocks.h.

#include "SmallBlocks.h"

#include "products/comp/KeloCompAudioProcessor.h"

namespace
{
using namespace kelobench;

void BM_CompWithGate (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto comp = makeProduct<KeloCompAudioProcessor> (blockSize);
    comp->compParameter->setValueNotifyingHost (0.7f);
    comp->gateParameter->setValueNotifyingHost (0.5f);
    playAgainstPeers (state, *comp, blockSize, {lspCompressor, lspGate});
}
BENCHMARK (BM_CompWithGate)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->MinTime (2.0);

BENCHMARK_TEMPLATE (createAndPrepare, KeloCompAudioProcessor)->Unit (benchmark::kMillisecond);
} // namespace

KELO_BENCHMARK_MAIN()
