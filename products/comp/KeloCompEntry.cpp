/*
 * Supplies JUCE's plugin factory function, passing on the processor from createKeloCompProcessor.
 */
#include "plugin/PluginEntry.h"

juce::AudioProcessor* createKeloCompProcessor();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createKeloCompProcessor();
}
