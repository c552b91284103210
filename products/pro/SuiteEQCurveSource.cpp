/*
 * Feeds the EQ curve view straight from the processor, keeping no copy of its values. Handles 0, 1
 * and 2 select the low, mid and high tone parameters, and other handles give null. The response is
 * built by multiplying the filters' magnitudes into the caller's array one after another. The
 * processor is held by reference, so it must outlive this object.
 */
#include "products/pro/SuiteEQCurveSource.h"

#include "dsp/IIRFilter.h"
#include "products/pro/KeloProAudioProcessor.h"

SuiteEQCurveSource::SuiteEQCurveSource (KeloProAudioProcessor& p)
    : processor (p)
{
}

juce::RangedAudioParameter* SuiteEQCurveSource::getFrequencyParameter (int handle)
{
    switch (handle)
    {
        case 0:
            return processor.toneLowFreqParam;
        case 1:
            return processor.toneMidFreqParam;
        case 2:
            return processor.toneHighFreqParam;
        default:
            return nullptr;
    }
}

juce::RangedAudioParameter* SuiteEQCurveSource::getGainParameter (int handle)
{
    switch (handle)
    {
        case 0:
            return processor.toneLowParam;
        case 1:
            return processor.toneMidParam;
        case 2:
            return processor.toneHighParam;
        default:
            return nullptr;
    }
}

juce::ChangeBroadcaster& SuiteEQCurveSource::getEQChangeBroadcaster()
{
    return processor.eqChangeBroadcaster;
}

bool SuiteEQCurveSource::multiplyMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes)
{
    // Checked before anything is multiplied, so a false return leaves the caller's magnitudes
    // untouched.
    if (processor.toneFilters.tonePreHPF == nullptr || processor.toneFilters.tonePreLPF == nullptr)
        return false;

    juce::Array<double> one;
    // Filters in series multiply their gains: 2.0 followed by 0.5 gives 1.0. The magnitudes must
    // therefore arrive holding their starting values, and a null filter changes nothing.
    auto multiply = [&] (zufx::IIRFilter* filter, bool ignoreBypass)
    {
        if (filter == nullptr)
            return;
        filter->getMagnitudeResponse (frequencies, one, ignoreBypass);
        for (int i = 0; i < magnitudes.size() && i < one.size(); ++i)
            magnitudes.getReference (i) *= one[i];
    };
    for (auto* band : processor.tone.eqBand)
        multiply (band, false);
    // One pair runs in either routing; the other is bypassed and shows as flat.
    for (auto* filter : {processor.toneFilters.tonePreHPF, processor.toneFilters.tonePreLPF, processor.toneFilters.tonePostHPF, processor.toneFilters.tonePostLPF})
        multiply (filter, false);
    return true;
}
