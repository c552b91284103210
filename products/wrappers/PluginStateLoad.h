#pragma once

#include "dsp/RefusableState.h"

#include <cstddef>

namespace juce
{
class AudioProcessor;
}

namespace kelo::wrappers
{
/** Hands a host's state to the processor, as the VST3 wrapper's setState does, and says
    whether the processor took it: false when it refused it, and then changed nothing. */
bool loadPluginState (juce::AudioProcessor& processor, const void* data, int sizeInBytes);

/** The longest state a VST3 host may hand over: the processor's longest chunk and what
    JUCE's wrapper saves after it (its private data's marks and sizes, and the host's
    bypass for a processor without one of its own, a few dozen bytes). The wrapper reads
    no more of a host's stream than this and a block, and refuses a longer one. */
constexpr size_t maximumVst3StateBytes = zufx::RefusableState::maximumChunkBytes + 4096;
} // namespace kelo::wrappers
