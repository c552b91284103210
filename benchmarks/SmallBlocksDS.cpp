// Creating and preparing Kelo DS. See SmallBlocks.h.

#include "SmallBlocks.h"

#include "products/ds/KeloDSAudioProcessor.h"

namespace
{
using kelobench::createAndPrepare;
BENCHMARK_TEMPLATE (createAndPrepare, KeloDSAudioProcessor)->Unit (benchmark::kMillisecond);
} // namespace

KELO_BENCHMARK_MAIN()
