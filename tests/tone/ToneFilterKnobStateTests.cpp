// A saved state with Kelo Tone's HPF and LPF closer than the push distance comes back as saved.

#include "products/tone/KeloToneAudioProcessor.h"
#include "support/FilterKnobRoundTrip.h"

#include "dsp/IIRFilter.h"

namespace kelotest
{
TEST (ToneFilterKnobs, CloseKnobsComeBackAsSaved)
{
    expectCloseFilterKnobsSurviveSaveAndLoad<KeloToneAudioProcessor> (
        []
        {
            auto tone = std::make_unique<KeloToneAudioProcessor>();
            tone->init();
            return tone;
        },
        [] (KeloToneAudioProcessor& tone, bool lowPass)
        {
            auto* cutoff = (lowPass ? tone.getToneFilters().nodes().tonePreLPF : tone.getToneFilters().nodes().tonePreHPF)->getCutoffParameter();
            return cutoff->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (cutoff)->getValue());
        });
}
} // namespace kelotest
