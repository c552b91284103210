/*
 * Gives the host its processor by forwarding to the product's factory.
 */
#include "plugin/PluginEntry.h"

juce::AudioProcessor* createKeloSFXProcessor();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createKeloSFXProcessor();
}
