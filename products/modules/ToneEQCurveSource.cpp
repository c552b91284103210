/*
 * Gives an EQ curve view its knobs, its change broadcaster and the magnitude response to draw. The
 * response builds up by multiplication in the caller's array: first the head filters before the
 * module, then the module's bands. The static multiplyShownResponse() does the work for one
 * filter, and ToneHeadFilters calls it back for each of its two pre filters.
 */
#include "ToneEQCurveSource.h"

#include "ToneHeadFilters.h"
#include "ToneModule.h"

#include "dsp/IIRFilter.h"

namespace
{
// A parameter the filter lacks counts as off, so a filter without a display switch is never shown.
bool isSwitchedOn (const zufx::IIRFilter& filter, const char* id)
{
    const auto* parameter = filter.findParameter (id);
    return parameter != nullptr && parameter->getValue() >= 0.5f;
}
} // namespace

ToneEQCurveSource::ToneEQCurveSource (const Parts& p)
    : parts (p)
{
    // Only the pointers are kept, so the three objects must outlive this source.
    jassert (parts.broadcaster != nullptr && parts.tone != nullptr && parts.headFilters != nullptr);
}

juce::RangedAudioParameter* ToneEQCurveSource::getFrequencyParameter (int handle)
{
    // A handle outside 0 to numHandles - 1 gets null instead of reading past the array.
    return juce::isPositiveAndBelow (handle, numHandles) ? parts.frequencyKnobs[(size_t) handle] : nullptr;
}

juce::RangedAudioParameter* ToneEQCurveSource::getGainParameter (int handle)
{
    return juce::isPositiveAndBelow (handle, numHandles) ? parts.gainKnobs[(size_t) handle] : nullptr;
}

juce::ChangeBroadcaster& ToneEQCurveSource::getEQChangeBroadcaster()
{
    return *parts.broadcaster;
}

bool ToneEQCurveSource::multiplyMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes)
{
    // Without a graph, false tells the caller there is no response, and the magnitudes stay
    // untouched.
    if (parts.tone->getGraph() == nullptr)
        return false;

    parts.headFilters->multiplyPreFilterResponse (frequencies, magnitudes, parts.showBypassedHeadFilters);
    parts.tone->multiplyBandResponse (frequencies, magnitudes);
    return true;
}

void ToneEQCurveSource::multiplyShownResponse (const zufx::IIRFilter* filter, bool evenWhileBypassed,
                                               const juce::Array<double>& frequencies, juce::Array<double>& magnitudes)
{
    if (filter == nullptr || !isSwitchedOn (*filter, zufx::IIRFilter::displayId))
        return;
    if (!evenWhileBypassed && isSwitchedOn (*filter, zufx::IIRFilter::bypassId))
        return;
    juce::Array<double> one;
    filter->getMagnitudeResponse (frequencies, one, evenWhileBypassed);
    // Magnitudes are factors: 0.5 already there times 0.5 from this filter leaves 0.25. Entries
    // beyond the shorter array keep their value.
    for (int i = 0; i < magnitudes.size() && i < one.size(); ++i)
        magnitudes.getReference (i) *= one[i];
}
