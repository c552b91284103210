#pragma once

namespace juce
{
class AudioProcessor;
}

namespace kelo::wrappers
{
/** Hands a host's state to the processor, as the VST3 wrapper's setState does, and says
    whether the processor took it: false when it refused it, and then changed nothing. */
bool loadPluginState (juce::AudioProcessor& processor, const void* data, int sizeInBytes);
} // namespace kelo::wrappers
