#include "plugin/PluginEntry.h"

namespace kelotest
{
juce::AudioProcessor* createReducedFixtureProcessor();
}

// The bundle's factory; the processor's headers stay in the fixture's library.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return kelotest::createReducedFixtureProcessor();
}
