/*
 * Defines JUCE's plug-in factory so that it creates no processor.
 */
#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return nullptr;
}
