#include "KeloDSAudioProcessor.h"

// The bundle's factory: construct, then the second phase of the start.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KeloDSAudioProcessor();
    processor->init();
    return processor;
}
