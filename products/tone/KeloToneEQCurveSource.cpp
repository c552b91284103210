/*
 * Feeds the EQ curve view from the live processor: each call reads the processor's current
 * parameter and filter pointers, and nothing is cached here. The view finds a band's knobs by
 * handle number, listens to the broadcaster for changes, then has the response multiplied into its
 * own array. The source holds only a reference, so the processor must outlive it.
 */
#include "products/tone/KeloToneEQCurveSource.h"

#include "dsp/IIRFilter.h"
#include "products/tone/KeloToneAudioProcessor.h"

KeloToneEQCurveSource::KeloToneEQCurveSource (KeloToneAudioProcessor& p)
    : processor (p)
{
}

juce::RangedAudioParameter* KeloToneEQCurveSource::getFrequencyParameter (int handle)
{
    // Built afresh on every call because the parameter pointers are null until the processor's
    // init has run; a copy taken in the constructor could stay null.
    juce::RangedAudioParameter* knobs[] = {processor.toneLowFreqParameter, processor.toneMidFreqParameter,
                                           processor.toneHighFreqParameter};
    // Handles count from 0: 0 is low, 1 mid, 2 high. A negative handle, or one from numHandles up,
    // gives nullptr instead of reading past the array, so numHandles must not exceed the three
    // entries.
    return juce::isPositiveAndBelow (handle, numHandles) ? knobs[handle] : nullptr;
}

juce::RangedAudioParameter* KeloToneEQCurveSource::getGainParameter (int handle)
{
    // Same order as in getFrequencyParameter, so that one handle moves the gain and the frequency
    // of the same band.
    juce::RangedAudioParameter* knobs[] = {processor.toneLowParameter, processor.toneMidParameter,
                                           processor.toneHighParameter};
    return juce::isPositiveAndBelow (handle, numHandles) ? knobs[handle] : nullptr;
}

juce::ChangeBroadcaster& KeloToneEQCurveSource::getEQChangeBroadcaster()
{
    return processor.eqChangeBroadcaster;
}

// Filters in series multiply their gains, so the result builds up in place: a point at 1.0 passing
// filters of 2.0 and 0.5 ends at 1.0. The caller must fill magnitudes with its starting values
// first, as they are scaled and not replaced. False means the head filters do not exist yet and
// magnitudes is untouched.
bool KeloToneEQCurveSource::multiplyMagnitudeResponse (const juce::Array<double>& frequencies,
                                                       juce::Array<double>& magnitudes)
{
    if (processor.toneFilters.tonePreHPF == nullptr || processor.toneFilters.tonePreLPF == nullptr)
        return false;

    // Scratch array for one filter's response, shared by all the calls of multiply below.
    juce::Array<double> one;
    auto multiply = [&] (zufx::IIRFilter* filter)
    {
        if (filter == nullptr)
            return;
        filter->getMagnitudeResponse (frequencies, one, false);
        // Stops at the shorter array; magnitudes beyond it keep their value.
        for (int i = 0; i < magnitudes.size() && i < one.size(); ++i)
            magnitudes.getReference (i) *= one[i];
    };
    multiply (processor.toneFilters.tonePreHPF);
    multiply (processor.toneFilters.tonePreLPF);
    // A band that is still null is skipped by multiply and counts as flat; the result is true all
    // the same.
    for (auto* band : processor.tone.eqBand)
        multiply (band);
    return true;
}
