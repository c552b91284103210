#include "plugin/PluginEntry.h"

juce::AudioProcessor* createKeloSpaceProcessor();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createKeloSpaceProcessor();
}
