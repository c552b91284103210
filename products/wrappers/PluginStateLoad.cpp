#include "PluginStateLoad.h"

#include "plugin/KeloAudioProcessor.h"

namespace kelo::wrappers
{
bool loadPluginState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    if (auto* kelo = dynamic_cast<KeloAudioProcessor*> (&processor))
        return kelo->loadStateChunk (data, sizeInBytes);
    processor.setStateInformation (data, sizeInBytes);
    return true;
}
} // namespace kelo::wrappers
