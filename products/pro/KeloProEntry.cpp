/*
 * Answers JUCE's plug-in entry point with the processor from createKeloProProcessor, which the
 * caller then owns.
 */
#include "plugin/PluginEntry.h"

juce::AudioProcessor* createKeloProProcessor();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createKeloProProcessor();
}
