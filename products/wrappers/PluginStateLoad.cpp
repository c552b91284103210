/*
 * Passes a host's state on by one of two routes, chosen by whether the processor can refuse a
 * chunk.
 */
#include "PluginStateLoad.h"

#include "dsp/RefusableState.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelo::wrappers
{
bool loadPluginState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    if (auto* refusable = dynamic_cast<zufx::RefusableState*> (&processor))
        return refusable->loadStateChunk (data, sizeInBytes);
    // JUCE's call returns nothing, so true here says only that the data was handed over.
    processor.setStateInformation (data, sizeInBytes);
    return true;
}
} // namespace kelo::wrappers
