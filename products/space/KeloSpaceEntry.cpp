#include "KeloSpaceAudioProcessor.h"

// The bundle's factory: construct, then the second phase of the start.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KeloSpaceAudioProcessor();
    processor->init();
    return processor;
}
