// A saved state with the suite's HPF and LPF closer than the push distance comes back as
// saved; a refused one changes nothing of what plays.

#include "products/pro/KeloProAudioProcessor.h"
#include "support/FilterKnobRoundTrip.h"
#include "support/RefusedStateTwin.h"

#include "dsp/IIRFilter.h"

namespace kelotest
{
TEST (SuiteFilterKnobs, CloseKnobsComeBackAsSaved)
{
    expectCloseFilterKnobsSurviveSaveAndLoad<KeloProAudioProcessor> (
        []
        {
            auto pro = std::make_unique<KeloProAudioProcessor>();
            pro->init();
            return pro;
        },
        [] (KeloProAudioProcessor& pro, bool lowPass)
        {
            auto* cutoff = (lowPass ? pro.getToneFilters().nodes().tonePreLPF : pro.getToneFilters().nodes().tonePreHPF)->getCutoffParameter();
            return cutoff->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (cutoff)->getValue());
        });
}

TEST (SuiteFilterKnobs, ARefusedStateLeavesTheSoundAsATwinsThatNeverGotIt)
{
    expectARefusedStateToLeaveTheSound<KeloProAudioProcessor> ([]
                                                               {
                                                                   auto pro = std::make_unique<KeloProAudioProcessor>();
                                                                   pro->init();
                                                                   return pro; });
}
} // namespace kelotest
