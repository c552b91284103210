/*
 * Gives JUCE's plug-in wrappers their entry point, leaving creation to the product's own factory
 * function.
 */
#include "plugin/PluginEntry.h"

juce::AudioProcessor* createKeloToneProcessor();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createKeloToneProcessor();
}
