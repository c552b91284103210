#include "plugin/PluginEntry.h"

juce::AudioProcessor* createKeloDSProcessor();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return createKeloDSProcessor();
}
