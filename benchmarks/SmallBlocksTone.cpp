// Creating and preparing Kelo Tone. See SmallBlocks.h.

#include "SmallBlocks.h"

#include "products/tone/KeloToneAudioProcessor.h"

namespace
{
using kelobench::createAndPrepare;
BENCHMARK_TEMPLATE (createAndPrepare, KeloToneAudioProcessor)->Unit (benchmark::kMillisecond);
} // namespace

KELO_BENCHMARK_MAIN()
