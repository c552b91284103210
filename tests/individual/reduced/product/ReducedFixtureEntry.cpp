#include "ReducedFixtureProcessor.h"

// The bundle's factory: construct, then the second phase of the start.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new kelotest::ReducedFixtureProcessor();
    processor->init();
    return processor;
}
